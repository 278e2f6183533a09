// Pictures: TPicture, TImage, TImageList, TShape; and popup menus.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "platform/ControlAccess_internal.h"
#include "platform/Controls.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

// Implements picture, image list, shape and popup menu classes on top of Qt. Images and shapes
// share a plain widget that hands its paint event to a stored function, and each painter reads its
// control's fields afresh at every repaint. Changes therefore only store a value and ask for an
// update. A picture passes changes of its bitmap's canvas on through OnChange, which makes the
// image resize or repaint. Menu items are thin wrappers around QActions that belong to the menu,
// so the wrappers are released before the actions.
class PaintedBox : public QWidget {
 public:
  explicit PaintedBox(QWidget* parent) : QWidget(parent) {}
  // Set by the owning control after construction. While it is empty, a paint event draws nothing.
  std::function<void(QPainter&)> paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p);
  }
};

// The picture with the pixels of its bottom-left colour made see-through.
QImage KeyedOut(const QImage& source) {
  QImage img = source.convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return img;
  // The top byte is masked off here and in the comparison, so only red, green and blue decide a
  // match. Writing 0 clears the alpha too, which makes the pixel fully transparent.
  const QRgb key = img.pixel(0, img.height() - 1) & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return img;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPicture, TImage

TPicture::TPicture() : Bitmap(new TBitmap()) {
  // OnChange is looked up at each call and not copied, so a listener set later, as TImage does, is
  // still found.
  Bitmap->Canvas->OnChange = [this] {
    if (OnChange) OnChange();
  };
}

TPicture::~TPicture() { delete Bitmap; }

// Tells the listener after the load, so it already sees the new size. Assign keeps the same order.
void TPicture::LoadFromFile(const std::string& path) {
  Bitmap->LoadFromFile(path);
  if (OnChange) OnChange();
}

void TPicture::Assign(const TBitmap& bitmap) {
  Bitmap->Assign(bitmap);
  if (OnChange) OnChange();
}

int TPicture::Width() const { return Bitmap->Width(); }
int TPicture::Height() const { return Bitmap->Height(); }

struct ImagePainter {
  static void Paint(TImage& image, QPainter& p) {
    // Called before the bitmap is fetched, so whatever the handler changes in the picture shows in
    // this same repaint.
    if (image.BeforePaint) image.BeforePaint();
    const QImage& pic = image.Picture.Bitmap->Image();
    if (pic.isNull() || pic.width() == 0 || pic.height() == 0) return;
    // The keyed copy is made anew on every repaint, so the stored bitmap keeps its own colours and
    // turning Transparent off needs no restoring.
    const QImage shown = image.transparent_ ? KeyedOut(pic) : pic;
    const QRect r = image.Widget()->rect();
    // Stretch wins over Center. Without stretching, a centred picture larger than the box gets a
    // negative offset: 205 pixels in a box of 105 start at -50, so the middle part shows.
    if (image.stretch_) {
      p.drawImage(r, shown);
    } else if (image.center_) {
      p.drawImage((r.width() - shown.width()) / 2, (r.height() - shown.height()) / 2, shown);
    } else {
      p.drawImage(0, 0, shown);
    }
  }
};

TImage::TImage(TComponent* AOwner, TWinControl* AParent)
    : TGraphicControl(AOwner, AParent, new PaintedBox(bridge::HostOf(AParent))) {
  auto* w = static_cast<PaintedBox*>(widget_);
  w->resize(105, 105);
  w->setAttribute(Qt::WA_OpaquePaintEvent, false);
  w->paint = [this](QPainter& p) { ImagePainter::Paint(*this, p); };
  // Resizing happens only for a picture with a width, so an emptied picture leaves the control at
  // its last size. The update is needed in any case, as new contents may have the same size.
  Picture.OnChange = [this] {
    if (autoSize_ && Picture.Width() > 0) widget_->resize(Picture.Width(), Picture.Height());
    widget_->update();
  };
  bridge::AddPicture(this);
  // Builds the setter shared by the three switches. The field is captured by reference and is a
  // member of this object, so it outlives the closure bound to the property.
  const auto flag = [this](bool& field) {
    return [this, &field](const bool& v) {
      field = v;
      widget_->update();
    };
  };
  Stretch.Bind([this] { return stretch_; }, flag(stretch_));
  Center.Bind([this] { return center_; }, flag(center_));
  Transparent.Bind([this] { return transparent_; }, flag(transparent_));
  AutoSize.Bind([this] { return autoSize_; },
                [this](const bool& v) {
                  autoSize_ = v;
                  if (v && Picture.Width() > 0) widget_->resize(Picture.Width(), Picture.Height());
                });
}

// Undoes the AddPicture of the constructor and cuts the callback, which uses widget_ and must not
// run while the members are being destroyed.
TImage::~TImage() {
  bridge::RemovePicture(this);
  Picture.OnChange = nullptr;
}

TCanvas* TImage::Canvas() {
  // An empty picture first gets the size of the control, so there is something to draw on. A
  // picture that already has a size keeps it, even if the control is larger.
  if (Picture.Width() == 0 || Picture.Height() == 0) Picture.Bitmap->SetSize(widget_->width(), widget_->height());
  return Picture.Bitmap->Canvas;
}

// ---------------------------------------------------------------------------------------------
// TImageList

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {
  // The floor of 1 keeps an assigned width usable as the divisor in Add. Pictures already in the
  // list are not resized.
  Width.Bind([this] { return width_; }, [this](const int& w) { width_ = std::max(1, w); });
  Height.Bind([this] { return height_; }, [this](const int& h) { height_ = std::max(1, h); });
}

TImageList::~TImageList() = default;

// Returns the index of the first picture added, or -1 for a null image. With 16 by 16 pictures, a
// bitmap of 48 by 16 gives three entries, while 40 by 16 is no multiple of 16 and goes in whole,
// at its own size. The listener is told once, after all pieces are in.
int TImageList::Add(const TBitmap* image, const TBitmap* /*mask*/) {
  const int first = Count();
  if (!image) return -1;
  const int w = image->Width();
  const int h = image->Height();
  // A strip as wide as several pictures adds each of them, left to right.
  const int pieces = (w > width_ && w % width_ == 0 && h == height_) ? w / width_ : 1;
  for (int i = 0; i < pieces; ++i) {
    auto bmp = std::make_unique<TBitmap>();
    if (pieces == 1) {
      bmp->Assign(*image);
    } else {
      bmp->SetSize(width_, height_);
      bmp->Canvas->CopyRect(TRect{0, 0, width_, height_}, *image->Canvas,
                            TRect{i * width_, 0, (i + 1) * width_, height_});
    }
    images_.push_back(std::move(bmp));
  }
  if (OnChange) OnChange();
  return first;
}

// Reserves the index at once and leaves the drawing to the bitmap. The size is the list's width
// and height at this moment.
int TImageList::AddPaintedLater(std::function<void(TBitmap&)> paint) {
  const int index = Count();
  auto bmp = std::make_unique<TBitmap>();
  bmp->PaintLater(width_, height_, std::move(paint));
  images_.push_back(std::move(bmp));
  if (OnChange) OnChange();
  return index;
}

// The reference stays good while pictures are added, since the list holds each bitmap by pointer.
// Deleting that entry or clearing the list ends it.
const TBitmap& TImageList::Bitmap(int index) const {
  if (index < 0 || index >= Count()) throw ERangeError();
  return *images_[static_cast<std::size_t>(index)];
}

// The index is checked even when there is no target bitmap, so a bad one raises ERangeError either
// way. Draw behaves the same for a null canvas.
void TImageList::GetBitmap(int index, TBitmap* bitmap) const {
  const TBitmap& source = Bitmap(index);
  if (bitmap) bitmap->Assign(source);
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
  const TBitmap& source = Bitmap(index);
  if (!canvas) return;
  // Transparency is set on a copy, so the stored picture keeps its own setting and GetBitmap hands
  // it out unchanged.
  TBitmap keyed;
  keyed.Assign(source);
  keyed.Transparent = true;
  canvas->Draw(x, y, keyed);
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ERangeError();
  // Later pictures move down by one, so indexes kept elsewhere that lie above this one no longer
  // fit.
  images_.erase(images_.begin() + index);
  if (OnChange) OnChange();
}

void TImageList::Clear() {
  images_.clear();
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------------------------------------
// TShape

struct ShapePainter {
  static void Paint(TShape& s, QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect full = s.Widget()->rect();
    QRect r = full;
    // The equal-sided shapes use the largest centred square. In a box of 65 by 41 the side is 41
    // and the left edge lies at (65 - 41) / 2 = 12.
    if (s.shape_ == stSquare || s.shape_ == stRoundSquare || s.shape_ == stCircle) {
      const int side = std::min(full.width(), full.height());
      r = QRect(full.left() + (full.width() - side) / 2, full.top() + (full.height() - side) / 2, side, side);
    }
    // A width of 0 or less is drawn as 1. The value also sets the inset below, which applies even
    // when the pen is clear.
    const int pw = std::max(1, s.pen_.Width);
    if (s.pen_.Style == psClear) {
      p.setPen(Qt::NoPen);
    } else {
      QPen pen(bridge::ToQColor(s.pen_.Color));
      pen.setWidth(pw);
      pen.setStyle(s.pen_.Style == psDash   ? Qt::DashLine
                   : s.pen_.Style == psDot  ? Qt::DotLine
                   : s.pen_.Style == psDashDot ? Qt::DashDotLine
                                               : Qt::SolidLine);
      pen.setJoinStyle(Qt::MiterJoin);
      p.setPen(pen);
    }
    if (s.brush_.Style == bsClear)
      p.setBrush(Qt::NoBrush);
    else
      p.setBrush(bridge::ToQColor(s.brush_.Color));
    // The outline lies inside the box, as the class library draws it.
    const QRect inner = r.adjusted(pw / 2, pw / 2, -(pw + 1) / 2, -(pw + 1) / 2);
    switch (s.shape_) {
      case stRoundRect:
      case stRoundSquare: {
        // The corner radius follows the shorter side: an inner box of 64 by 40 gets a radius of
        // 10.
        const int radius = std::min(inner.width(), inner.height()) / 4;
        p.drawRoundedRect(inner, radius, radius);
        break;
      }
      case stEllipse:
      case stCircle: p.drawEllipse(inner); break;
      default: p.drawRect(inner); break;
    }
  }
};

// Each property writes to shape_, brush_ or pen_ and then asks for a repaint. As update() only
// schedules one, setting several properties in a row normally costs a single paint.
TShape::TShape(TComponent* AOwner, TWinControl* AParent)
    : TGraphicControl(AOwner, AParent, new PaintedBox(bridge::HostOf(AParent))) {
  auto* w = static_cast<PaintedBox*>(widget_);
  w->resize(65, 65);
  w->paint = [this](QPainter& p) { ShapePainter::Paint(*this, p); };
  const auto repaint = [this] { widget_->update(); };
  Shape.Bind([this] { return shape_; },
             [this, repaint](const TShapeType& t) {
               shape_ = t;
               repaint();
             });
  Brush.Color.Bind([this] { return brush_.Color; },
                   [this, repaint](const TColor& c) {
                     brush_.Color = c;
                     repaint();
                   });
  Brush.Style.Bind([this] { return brush_.Style; },
                   [this, repaint](const TBrushStyle& st) {
                     brush_.Style = st;
                     repaint();
                   });
  Pen.Color.Bind([this] { return pen_.Color; },
                 [this, repaint](const TColor& c) {
                   pen_.Color = c;
                   repaint();
                 });
  Pen.Width.Bind([this] { return pen_.Width; },
                 [this, repaint](const int& wd) {
                   pen_.Width = wd;
                   repaint();
                 });
  Pen.Style.Bind([this] { return pen_.Style; },
                 [this, repaint](const TPenStyle& st) {
                   pen_.Style = st;
                   repaint();
                 });
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

TMenuItem::TMenuItem(QAction* action) : action_(action) {
  Caption.Bind([this] { return S(action_->text()); }, [this](const std::string& s) { action_->setText(Q(s)); });
  Enabled.Bind([this] { return action_->isEnabled(); }, [this](const bool& v) { action_->setEnabled(v); });
  Visible.Bind([this] { return action_->isVisible(); }, [this](const bool& v) { action_->setVisible(v); });
  Checked.Bind([this] { return action_->isChecked(); },
               [this](const bool& v) {
                 // QAction ignores setChecked on an action that is not checkable, so this has to
                 // come first. Assigning false makes it checkable as well.
                 action_->setCheckable(true);
                 action_->setChecked(v);
               });
}

void TMenuItem::Click() {
  if (!OnClick) return;
  const TNotifyEvent h = OnClick;
  RunHandler([&] { h(this); });
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), menu_(new QMenu()) {}

TPopupMenu::~TPopupMenu() {
  // The items hold pointers to actions owned by the menu, so they go before it. The menu was
  // created without a parent and has to be deleted here.
  items_.clear();
  delete menu_;
}

// A caption of "-" gives a separator, which still gets an item and so counts in the indexes. The
// returned pointer stays good until Clear or the menu's end, because items_ holds each item by
// unique_ptr.
TMenuItem* TPopupMenu::Add(const std::string& caption, TNotifyEvent onClick) {
  QAction* action = caption == "-" ? menu_->addSeparator() : menu_->addAction(Q(caption));
  auto item = std::unique_ptr<TMenuItem>(new TMenuItem(action));
  item->OnClick = std::move(onClick);
  TMenuItem* raw = item.get();
  // The action is the context object, so the connection disappears with it when the menu is
  // cleared or deleted.
  QObject::connect(action, &QAction::triggered, action, [raw] { raw->Click(); });
  items_.push_back(std::move(item));
  return raw;
}

TMenuItem* TPopupMenu::Items(int i) const {
  if (i < 0 || i >= Count()) throw ERangeError();
  return items_[static_cast<std::size_t>(i)].get();
}

void TPopupMenu::Clear() {
  items_.clear();
  menu_->clear();
}

void TPopupMenu::Popup(int x, int y) {
  // The handler runs before the menu opens, so it can still add, hide or disable entries for this
  // showing.
  if (OnPopup) {
    const TNotifyEvent h = OnPopup;
    RunHandler([&] { h(this); });
  }
  // Takes global screen coordinates and returns without waiting for a choice; the chosen entry
  // reports later through its Click.
  menu_->popup(QPoint(x, y));
}

}  // namespace platform
