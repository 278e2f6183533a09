// Panels, group boxes, buttons, speed buttons, check boxes, radio buttons, edits, combo boxes, labels.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <functional>

#include "platform/ControlAccess_internal.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

// A plain widget painted by its control.
class PaintedWidget : public QWidget {
 public:
  explicit PaintedWidget(QWidget* parent) : QWidget(parent) {}
  std::function<void(QPainter&)> paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p);
  }
};

// A rectangle's right() and bottom() are its last pixels inside, so the lines stay within it: a
// width of 185 from 0 draws its right edge at 184. The second colour is drawn last and takes the
// two corners that both colours share. Cuts other than bvNone and bvRaised are drawn as lowered.
void DrawBevel(QPainter& p, const QRect& r, TBevelCut cut) {
  if (cut == bvNone) return;
  const QColor light(255, 255, 255);
  const QColor dark(128, 128, 128);
  const QColor& topLeft = cut == bvRaised ? light : dark;
  const QColor& bottomRight = cut == bvRaised ? dark : light;
  p.setPen(topLeft);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottomRight);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// A combo box that tells its control when the list opens and closes.
class ComboWidget : public QComboBox {
 public:
  explicit ComboWidget(QWidget* parent) : QComboBox(parent) {}
  std::function<void()> dropDown;
  std::function<void()> closeUp;
  void showPopup() override {
    // The control is told before the list opens, so a handler that changes the items still has
    // them shown. On closing the order is reversed, and the handler runs with the list already
    // gone.
    if (dropDown) dropDown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (closeUp) closeUp();
  }
};

// A radio button that a click only turns on (turning the others off is the control's job);
// a press anywhere on it counts, as on the class library's.
class RadioWidget : public QRadioButton {
 public:
  explicit RadioWidget(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

 protected:
  // By default a click on a checkable button that is not exclusive toggles it. Always setting it
  // on means a second click on a chosen radio button cannot clear it.
  void nextCheckState() override { setChecked(true); }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A label that tells its control when its font changes (a new size to fit), and that first
// takes the caption its control may still owe it when it is shown or painted.
class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {}
  std::function<void()> fontChanged;
  std::function<void()> catchUp;

 protected:
  bool event(QEvent* e) override {
    if ((e->type() == QEvent::Show || e->type() == QEvent::Paint) && catchUp) catchUp();
    return QLabel::event(e);
  }
  void changeEvent(QEvent* e) override {
    // The base class goes first, so the label has taken in its new font before the control
    // measures the caption with it.
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange && fontChanged) fontChanged();
  }
};

// A line edit whose text its control may still owe it: the program's text for an edit nobody
// sees is kept by the control (laying out and announcing the text of every settings field
// while the window is built is most of the cost of setting it) and handed over before anything
// can look at the edit or act on it.
class EditWidget : public QLineEdit {
 public:
  explicit EditWidget(QWidget* parent) : QLineEdit(parent) {}
  std::function<void()> catchUp;

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Paint:
      case QEvent::FocusIn:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
      case QEvent::InputMethodQuery:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        // The text must be in place before the base class acts on the event. Handed over later, it
        // would replace what the key just typed and drop the cursor position the mouse just set.
        // InputMethodQuery is in the list because it asks for the text and cursor. When nothing is
        // owed the call returns at once.
        if (catchUp) catchUp();
        break;
      default:
        break;
    }
    return QLineEdit::event(e);
  }
};

class CheckWidget : public QCheckBox {
 public:
  explicit CheckWidget(QWidget* parent) : QCheckBox(parent) {}

 protected:
  // The style's own hit area may cover just the box and its text. Here a click on the empty part
  // of the control counts too.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TPanel, TGroupBox

TPanel::TPanel(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new PaintedWidget(bridge::HostOf(AParent))) {
  auto* w = static_cast<PaintedWidget*>(widget_);
  w->setFocusPolicy(Qt::NoFocus);
  w->resize(185, 41);
  // The caption and bevels are kept in the panel, not in the widget, so each setter has to ask for
  // a repaint. The inner bevel is drawn one pixel inside the outer one, and the caption is centred
  // over the whole panel and drawn last.
  w->paint = [this, w](QPainter& p) {
    const QRect r = w->rect();
    DrawBevel(p, r, bevelOuter_);
    DrawBevel(p, r.adjusted(1, 1, -1, -1), bevelInner_);
    if (!caption_.empty()) {
      p.setPen(bridge::ToQColor(EffectiveFont().Color));
      p.drawText(r, Qt::AlignCenter, Q(caption_));
    }
  };
  Color = clBtnFace;
  Caption.Bind([this] { return caption_; },
               [this](const std::string& s) {
                 caption_ = s;
                 widget_->update();
               });
  BevelOuter.Bind([this] { return bevelOuter_; },
                  [this](const TBevelCut& b) {
                    bevelOuter_ = b;
                    widget_->update();
                  });
  BevelInner.Bind([this] { return bevelInner_; },
                  [this](const TBevelCut& b) {
                    bevelInner_ = b;
                    widget_->update();
                  });
}

TGroupBox::TGroupBox(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new QGroupBox(bridge::HostOf(AParent))) {
  auto* box = static_cast<QGroupBox*>(widget_);
  box->setFocusPolicy(Qt::NoFocus);
  box->resize(185, 105);
  Caption.Bind([box] { return S(box->title()); }, [box](const std::string& s) { box->setTitle(Q(s)); });
}

// ---------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new QPushButton(bridge::HostOf(AParent))) {
  button_ = static_cast<QPushButton*>(widget_);
  button_->resize(75, 25);
  // In a dialog an auto-default button becomes the default when it gets the focus. Turning this
  // off leaves the Enter key with the button whose Default was set.
  button_->setAutoDefault(false);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
  Caption.Bind([this] { return S(button_->text()); }, [this](const std::string& s) { button_->setText(Q(s)); });
  ModalResult.BindStored(mrNone);
  Default.Bind([this] { return button_->isDefault(); }, [this](const bool& v) { button_->setDefault(v); });
  Cancel.BindStored(false);
}

// The form gets its result before the base class handles the click, so code run by the click sees
// it and may still change it. A button with mrNone leaves the form's result alone.
void TButton::Click() {
  if (const int r = ModalResult(); r != mrNone)
    if (TForm* form = GetParentForm()) form->ModalResult = r;
  TControl::Click();
}

// ---------------------------------------------------------------------------------------------
// TSpeedButton

struct SpeedButtonPainter {
  static void Paint(TSpeedButton& b, QPainter& p) {
    QWidget* w = b.Widget();
    const QRect r = w->rect();
    const bool sunken = b.down_ || b.pressed_;
    // The fill stays one pixel inside the edge to leave room for the bevel. A flat button has a
    // bevel only while it is sunken.
    if (sunken) p.fillRect(r.adjusted(1, 1, -1, -1), QColor(224, 224, 224));
    if (!b.flat_ || sunken) DrawBevel(p, r, sunken ? bvLowered : bvRaised);
    // Picture and text both move one pixel right and down while the button is sunken, which makes
    // it look pushed in.
    const int shift = sunken ? 1 : 0;
    const TBitmap& glyph = *b.Glyph;
    int textLeft = r.left();
    if (glyph.Width() > 0 && glyph.Height() > 0) {
      // The conversion gives 32 bits to a pixel, which the loop below relies on when it reads each
      // row as QRgb values. It also works on an image of its own, so the glyph keeps its colours.
      QImage img = glyph.Image().convertToFormat(QImage::Format_ARGB32);
      // The bottom-left pixel's colour marks the glyph's see-through pixels.
      const QRgb key = img.pixel(0, img.height() - 1);
      // The colours are compared without their alpha, and a match is set to 0, which is fully
      // transparent. All pixels of that colour go, not only those at the border.
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
      }
      // A glyph alone is centred: 16 pixels wide in a button of 23 gives (23 - 16) / 2 = 3. With a
      // caption it starts at 4, and the text is centred in the space left of it to the right edge:
      // in a button of 80, from 20 with a width of 79 - 20 = 59.
      const int gx = b.caption_.empty() ? (r.width() - img.width()) / 2 : 4;
      const int gy = (r.height() - img.height()) / 2;
      p.drawImage(gx + shift, gy + shift, img);
      textLeft = gx + img.width();
    }
    if (!b.caption_.empty()) {
      p.setPen(w->isEnabled() ? bridge::ToQColor(b.EffectiveFont().Color) : QColor(128, 128, 128));
      p.drawText(QRect(textLeft + shift, shift, r.right() - textLeft, r.height()), Qt::AlignCenter, Q(b.caption_));
    }
  }
};

TSpeedButton::TSpeedButton(TComponent* AOwner, TWinControl* AParent)
    : TGraphicControl(AOwner, AParent, new PaintedWidget(bridge::HostOf(AParent))), Glyph(new TBitmap()) {
  auto* w = static_cast<PaintedWidget*>(widget_);
  w->resize(23, 22);
  w->paint = [this](QPainter& p) { SpeedButtonPainter::Paint(*this, p); };
  Caption.Bind([this] { return caption_; },
               [this](const std::string& s) {
                 caption_ = s;
                 widget_->update();
               });
  Down.Bind([this] { return down_; }, [this](const bool& v) { SetDown(v); });
  GroupIndex.Bind([this] { return groupIndex_; },
                  [this](const int& v) {
                    groupIndex_ = v;
                    if (groupIndex_ == 0) SetDown(false);
                  });
  AllowAllUp.Bind([this] { return allowAllUp_; }, [this](const bool& v) { allowAllUp_ = v; });
  Flat.Bind([this] { return flat_; },
            [this](const bool& v) {
              flat_ = v;
              widget_->update();
            });
  // Drawing on the glyph's canvas changes the picture without passing through a property of the
  // button, so the canvas itself asks for the repaint.
  Glyph->Canvas->OnChange = [w] { w->update(); };
}

TSpeedButton::~TSpeedButton() { delete Glyph; }

// Buttons with the same Parent and the same GroupIndex form a group, in which putting one down
// lets the others up. Index 0 means no group, and such a button cannot be put down. Setting the
// state it already has does nothing. No Click comes from here.
void TSpeedButton::SetDown(bool down) {
  if (groupIndex_ == 0) down = false;
  if (down == down_) return;
  // The last button of a group stays down unless the group allows all up.
  if (!down && !allowAllUp_) {
    // Another button of the group that is already down makes it fine for this one to come up. If
    // there is none, the request is dropped and this button stays down.
    bool otherDown = false;
    if (TWinControl* p = Parent())
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* sb = dynamic_cast<TSpeedButton*>(p->Controls(i)); sb && sb != this && sb->groupIndex_ == groupIndex_)
          otherDown = otherDown || sb->down_;
    if (!otherDown) return;
  }
  down_ = down;
  if (down_) {
    if (TWinControl* p = Parent())
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* sb = dynamic_cast<TSpeedButton*>(p->Controls(i));
            sb && sb != this && sb->groupIndex_ == groupIndex_ && sb->down_) {
          // The field is written directly, since the rules of SetDown have been settled by the
          // button going down. With A down, putting B down sets B first and then clears A, so the
          // group is not left with none down. The other button needs its own repaint.
          sb->down_ = false;
          sb->widget_->update();
        }
  }
  widget_->update();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

bool TSpeedButton::WidgetEvent(QObject* receiver, QEvent* event) {
  if (!Enabled()) return TGraphicControl::WidgetEvent(receiver, event);
  // Only mouse events are mouse events: a hide or paint event reaches here too.
  const auto* me = dynamic_cast<const QMouseEvent*>(event);
  if (me == nullptr) return TGraphicControl::WidgetEvent(receiver, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (me->button() == Qt::LeftButton) {
        pressed_ = true;
        widget_->update();
      }
      break;
    case QEvent::MouseButtonRelease:
      // The release counts only if the press began on this button. Letting go outside still ends
      // the sunken look but leaves Down as it was, so the user can back out of a click.
      if (me->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        const bool inside = widget_->rect().contains(me->position().toPoint());
        if (inside && groupIndex_ != 0) {
          // A button that is up goes down. One that is already down comes up only if the group
          // allows all up. This happens before the event goes to the base class, so code run from
          // there sees the new Down.
          if (!down_)
            SetDown(true);
          else if (allowAllUp_)
            SetDown(false);
        }
        widget_->update();
      }
      break;
    default:
      break;
  }
  return TGraphicControl::WidgetEvent(receiver, event);
}

// ---------------------------------------------------------------------------------------------
// TCheckBox, TRadioButton

TCheckBox::TCheckBox(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent, StandIn(AParent)) {
  // A button's focus policy is its style's, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::FocusPolicy(widget_->style()->styleHint(QStyle::SH_Button_FocusPolicy)));
  widget_->resize(97, 17);
  // Before the widget exists the caption goes through Q and S once, the same conversion it would
  // make on its way into the widget and back. It therefore reads the same before and after the
  // widget is made.
  Caption.Bind([this] { return box_ ? S(box_->text()) : caption_; },
               [this](const std::string& s) { box_ ? box_->setText(Q(s)) : void(caption_ = S(Q(s))); });
  Checked.Bind([this] { return box_ ? box_->isChecked() : checked_; },
               [this](const bool& v) {
                 if (Checked() == v) return;
                 if (box_) {
                   const QSignalBlocker block(box_);
                   box_->setChecked(v);
                 } else {
                   checked_ = v;
                 }
                 Click();
               });
  OweWidget();
}

// Hands the stored caption and state to the new box. The check is set with signals blocked because
// its Click already ran when the program set it. From then on box_ holds both values and the
// properties no longer read the stored ones.
QWidget* TCheckBox::MakeWidget(QWidget* host) {
  box_ = new CheckWidget(host);
  QObject::connect(box_, &QCheckBox::clicked, box_, [this] { Click(); });
  if (!caption_.empty()) box_->setText(Q(caption_));
  if (checked_) {
    const QSignalBlocker block(box_);
    box_->setChecked(true);
  }
  caption_.clear();
  return box_;
}

TRadioButton::TRadioButton(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new RadioWidget(bridge::HostOf(AParent))) {
  radio_ = static_cast<QRadioButton*>(widget_);
  radio_->resize(113, 17);
  // The widget is already checked when this signal arrives, and its own exclusiveness is off.
  // SetChecked is still called, to clear the other buttons and to run Click.
  QObject::connect(radio_, &QRadioButton::clicked, radio_, [this] { SetChecked(true, true); });
  Caption.Bind([this] { return S(radio_->text()); }, [this](const std::string& s) { radio_->setText(Q(s)); });
  Checked.Bind([this] { return radio_->isChecked(); }, [this](const bool& v) { SetChecked(v, false); });
}

void TRadioButton::SetChecked(bool on, bool fromUser) {
  // After a user's click isChecked() is already true, so the earlier state is kept apart, in a
  // property of the widget. Each place that changes the check writes the property as well, or the
  // next call would misjudge whether the button has just come on.
  const bool was = radio_->property("kesWasChecked").toBool();
  {
    const QSignalBlocker block(radio_);
    radio_->setChecked(on);
  }
  radio_->setProperty("kesWasChecked", on);
  if (on) {
    // The other radio buttons of the same Parent are cleared on their widgets directly, so they do
    // not click. With A on, setting B turns A off silently and clicks B once; setting B again
    // clicks nothing, and so does turning B off.
    if (TWinControl* p = Parent())
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* rb = dynamic_cast<TRadioButton*>(p->Controls(i)); rb && rb != this && rb->radio_->isChecked()) {
          const QSignalBlocker block(rb->radio_);
          rb->radio_->setChecked(false);
          rb->radio_->setProperty("kesWasChecked", false);
        }
  }
  // A user's click always clicks; the program's only when the button comes on.
  if (fromUser || (on && !was)) Click();
}

// ---------------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent, StandIn(AParent)) {
  // A line edit's own focus policy, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->resize(121, 21);
  // The text is in one of three places. owedText_ is the newest when it is set, then comes the
  // widget, and line_ serves while there is no widget. Reading does not hand anything over, so it
  // stays cheap and does not make the widget.
  Text.Bind([this] { return owedText_ ? *owedText_ : edit_ ? S(edit_->text()) : line_.text; },
            [this](const std::string& s) {
              const QString q = Q(s);
              // Setting the text it already has is not a change: the method returns before
              // Changed, and nothing is laid out again.
              if (owedText_ ? *owedText_ == s : edit_ ? edit_->text() == q : Q(line_.text) == q) return;
              // Text the edit would cut to its longest is handed over at once, so it is cut as
              // always.
              const bool shown = edit_ && edit_->isVisible();
              // Text is kept back only if the edit is not visible and the text fits. With a
              // longest of 100, a text of 300 characters makes the widget at once, and reading it
              // back gives the 100 that were kept.
              if (!shown && q.size() <= (edit_ ? edit_->maxLength() : line_.maxLength)) {
                owedText_ = s;
              } else {
                // Older owed text is dropped first. Left in place, it would still be what Text
                // returns, and the next CatchUp would write it over the new one.
                owedText_.reset();
                MakeOwedWidget();
                const QSignalBlocker block(edit_);
                edit_->setText(q);
              }
              Changed();
            });
  ReadOnly.Bind([this] { return edit_ ? edit_->isReadOnly() : line_.readOnly; },
                [this](const bool& v) { edit_ ? edit_->setReadOnly(v) : void(line_.readOnly = v); });
  Modified.Bind(
      [this] {
        // Setting a text clears the modified mark. Owed text has to go in before the mark is read
        // or set, or handing it over later would wipe out the mark the program has just made.
        CatchUp();
        return edit_ ? edit_->isModified() : line_.modified;
      },
      [this](const bool& v) {
        CatchUp();
        edit_ ? edit_->setModified(v) : void(line_.modified = v);
      });
  MaxLength.Bind(
      [this] {
        const int m = edit_ ? edit_->maxLength() : line_.maxLength;
        // 32767 is the line edit's own default limit and stands for no limit, which the program
        // sees and sets as 0. A MaxLength of 0 is stored as 32767 and reads back as 0.
        return m >= 32767 ? 0 : m;
      },
      [this](const int& v) {
        // Owed text was accepted under the old limit. It is handed over first, so the new limit
        // applies to it as to any other text.
        CatchUp();
        const int m = v > 0 ? v : 32767;
        // A text the new longest cuts is cut by the widget.
        if (!edit_ && Q(line_.text).size() > m) MakeOwedWidget();
        if (edit_) {
          edit_->setMaxLength(m);
        } else {
          // As the widget does, the longest given sets the text again, which clears the mark.
          line_.maxLength = m;
          line_.modified = false;
        }
      });
  SelStart.Bind(
      [this] {
        // Cursor and selection exist only in the real widget, so it is made here. The owed text
        // goes in before they are read or set, because setting a text moves the cursor and drops
        // the selection.
        MakeOwedWidget();
        CatchUp();
        return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
      },
      [this](const int& v) {
        MakeOwedWidget();
        CatchUp();
        edit_->deselect();
        edit_->setCursorPosition(v);
      });
  SelLength.Bind(
      [this] {
        MakeOwedWidget();
        CatchUp();
        return edit_->hasSelectedText() ? static_cast<int>(edit_->selectedText().size()) : 0;
      },
      [this](const int& v) {
        // Reading SelStart makes the widget and hands over owed text, so edit_ is ready for the
        // next line.
        const int start = SelStart();
        edit_->setSelection(start, v);
      });
  SelText.Bind(
      [this] {
        MakeOwedWidget();
        CatchUp();
        return S(edit_->selectedText());
      },
      [this](const std::string& s) {
        MakeOwedWidget();
        CatchUp();
        {
          const QSignalBlocker block(edit_);
          edit_->insert(Q(s));
        }
        // insert puts the text in place of the selection. It does not raise textEdited, which
        // reports only the user's edits, so Changed is called by hand.
        Changed();
      });
  OweWidget();
}

QWidget* TEdit::MakeWidget(QWidget* host) {
  auto* w = new EditWidget(host);
  edit_ = w;
  w->catchUp = [this] { CatchUp(); };
  // The user's edits: the program's own changes fire OnChange from the Text setter.
  QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this] {
    edit_->setModified(true);
    Changed();
  });
  // The order matters. The limit is set before the text, and the modified mark after it, since
  // setting the text clears the mark. Text still in owedText_ is left there until CatchUp is
  // called.
  if (line_.maxLength != 32767) edit_->setMaxLength(line_.maxLength);
  if (!line_.text.empty()) {
    const QSignalBlocker block(edit_);
    edit_->setText(Q(line_.text));
  }
  if (line_.readOnly) edit_->setReadOnly(true);
  if (line_.modified) edit_->setModified(true);
  line_ = Line{};
  return edit_;
}

// Moves owed text into the widget, or into line_ while there is none. owedText_ is emptied first,
// so an event raised by setting the text finds nothing more to do. Changed is not called, since
// the Text setter did that when the text was given.
void TEdit::CatchUp() {
  if (!owedText_) return;
  std::string text = std::move(*owedText_);
  owedText_.reset();
  if (!edit_) {
    // What the widget would give back, unmarked as setting its text leaves it.
    line_.text = S(Q(text));
    line_.modified = false;
    return;
  }
  const QSignalBlocker block(edit_);
  edit_->setText(Q(text));
}

void TEdit::SelectAll() {
  // The text goes in before the selection is made; handed over afterwards, it would replace the
  // selected text and leave nothing selected.
  MakeOwedWidget();
  CatchUp();
  edit_->selectAll();
}

void TEdit::ApplyColor(TColor c) {
  // An edit still without its widget is given its colour when the widget is made.
  if (!edit_) return;
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  edit_->setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new ComboWidget(bridge::HostOf(AParent))) {
  combo_ = static_cast<QComboBox*>(widget_);
  auto* cw = static_cast<ComboWidget*>(combo_);
  combo_->resize(145, 21);
  combo_->setEditable(true);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setMaxVisibleItems(8);
  cw->dropDown = [this] { Fire(OnDropDown); };
  cw->closeUp = [this] { Fire(OnCloseUp); };
  Items.SetChangeHook([this] { SyncItems(); });
  // The user's choice from the list, or the user's typing.
  QObject::connect(combo_, qOverload<int>(&QComboBox::activated), combo_, [this](int) {
    // This signal comes also when the user picks the item that was already chosen, so Changed and
    // OnSelect run then too. It does not come when the program sets the index.
    Changed();
    Fire(OnSelect);
  });
  QObject::connect(combo_, &QComboBox::editTextChanged, combo_, [this](const QString&) {
    // The line edit's modified mark tells typing from text set by the program, which leaves it
    // clear. It is cleared again after each change, so the next one counts only if the user typed
    // again.
    if (!syncing_ && combo_->lineEdit() && combo_->lineEdit()->isModified()) {
      combo_->lineEdit()->setModified(false);
      Changed();
    }
  });
  Text.Bind([this] { return S(combo_->currentText()); },
            [this](const std::string& s) {
              syncing_ = true;
              const QSignalBlocker block(combo_);
              if (combo_->isEditable()) {
                combo_->setEditText(Q(s));
              } else {
                // Without an edit field the text can only be one of the items. The match ignores
                // case: with the items Red and Blue, setting "blue" chooses index 1 and reads back
                // as "Blue". No match leaves nothing chosen.
                combo_->setCurrentIndex(combo_->findText(Q(s), Qt::MatchFixedString));
              }
              syncing_ = false;
            });
  // A box in the csDropDownList style has no line edit, so its length reads as 0 and setting it
  // does nothing. A length of zero or less drops the selection and puts the cursor where it began.
  SelLength.Bind([this] { return combo_->lineEdit() != nullptr ? combo_->lineEdit()->selectionLength() : 0; },
                 [this](const int& v) {
                   QLineEdit* e = combo_->lineEdit();
                   if (e == nullptr) return;
                   const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
                   if (v <= 0) {
                     e->deselect();
                     e->setCursorPosition(start);
                   } else {
                     e->setSelection(start, v);
                   }
                 });
  ItemIndex.Bind(
      [this] {
        const int i = combo_->currentIndex();
        if (i < 0) return -1;
        // Typed text that is no longer the chosen item leaves no item chosen.
        if (combo_->isEditable() && combo_->currentText() != combo_->itemText(i)) return -1;
        return i;
      },
      [this](const int& i) {
        syncing_ = true;
        const QSignalBlocker block(combo_);
        // An index outside the list means no choice: with three items both 3 and -1 become -1. In
        // an editable box the text is emptied as well, so that nothing looks chosen.
        const int index = (i >= 0 && i < combo_->count()) ? i : -1;
        combo_->setCurrentIndex(index);
        if (index < 0 && combo_->isEditable()) combo_->setEditText(QString());
        syncing_ = false;
      });
  Style.Bind([this] { return combo_->isEditable() ? csDropDown : csDropDownList; },
             [this](const TComboBoxStyle& s) {
               const QSignalBlocker block(combo_);
               // Turning editing off removes the line edit, and turning it on makes a new one.
               // That is why the other methods ask the box for lineEdit() each time and keep no
               // pointer to it.
               combo_->setEditable(s == csDropDown);
               if (combo_->isEditable()) combo_->setInsertPolicy(QComboBox::NoInsert);
             });
  DropDownCount.Bind([this] { return combo_->maxVisibleItems(); },
                     [this](const int& n) { combo_->setMaxVisibleItems(std::max(1, n)); });
}

TComboBox::~TComboBox() { Items.SetChangeHook({}); }

void TComboBox::SyncItems() {
  syncing_ = true;
  const QSignalBlocker block(combo_);
  // clear() empties the edit field along with the list, so the typed text is saved first and put
  // back at the end. Blocked signals and syncing_ keep the whole exchange from reaching OnChange.
  const QString text = combo_->currentText();
  combo_->clear();
  QStringList list;
  for (const auto& s : Items.Items()) list << Q(s);
  // Qt makes the first item current when items go into an empty box, which the program did not ask
  // for. The index is therefore set back to -1 afterwards.
  combo_->addItems(list);
  // The list changed under the box: no item is chosen, the typed text stays.
  combo_->setCurrentIndex(-1);
  if (combo_->isEditable()) combo_->setEditText(text);
  syncing_ = false;
}

// Changing the items keeps the typed text, as SyncItems puts it back. The text therefore needs
// emptying as a step of its own, after the list.
void TComboBox::Clear() {
  Items.Clear();
  Text = "";
}

// showPopup and hidePopup are virtual and reach ComboWidget, so OnDropDown and OnCloseUp also fire
// when the program opens or closes the list.
void TComboBox::SetDroppedDown(bool down) {
  if (down)
    combo_->showPopup();
  else
    combo_->hidePopup();
}

void TComboBox::ApplyColor(TColor c) {
  QPalette pal = combo_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  combo_->setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner, TWinControl* AParent)
    : TGraphicControl(AOwner, AParent, new LabelWidget(bridge::HostOf(AParent))) {
  label_ = static_cast<QLabel*>(widget_);
  auto* w = static_cast<LabelWidget*>(label_);
  // A label owed its caption is fitted when it catches up, to the font it has then.
  w->fontChanged = [this] {
    if (!owedCaption_) Fit();
  };
  w->catchUp = [this] { CatchUp(); };
  // Captions are shown letter for letter. Left to guess, the label would read text that looks like
  // markup as rich text.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->resize(31, 13);
  // The caption of a label nobody sees is kept until the label is shown or its size is asked
  // for: laying out and measuring the captions of every hidden panel's labels is most of what
  // building them costs.
  Caption.Bind([this] { return owedCaption_ ? *owedCaption_ : S(label_->text()); },
               [this](const std::string& s) {
                 // Only the last caption given before the label is shown gets laid out; earlier
                 // ones are simply replaced. Reading Caption returns the owed one, so the program
                 // sees no difference.
                 if (!label_->isVisible()) {
                   owedCaption_ = s;
                   return;
                 }
                 owedCaption_.reset();
                 label_->setText(Q(s));
                 Fit();
               });
  AutoSize.Bind([this] { return autoSize_; },
                [this](const bool& v) {
                  // The owed caption is fitted under the old setting first. Giving a caption and
                  // then turning AutoSize off thus leaves the label at the size of that caption,
                  // as if it had been visible, and not at its starting size of 31 by 13.
                  CatchUp();
                  autoSize_ = v;
                  Fit();
                });
  Transparent.Bind([this] { return transparent_; },
                   [this](const bool& v) {
                     transparent_ = v;
                     label_->setAutoFillBackground(!v && label_->autoFillBackground());
                   });
  WordWrap.Bind([this] { return label_->wordWrap(); },
                [this](const bool& v) {
                  // Wrapping keeps the width the label has. The owed caption is therefore laid out
                  // before the switch, so that the width it is wrapped to is the one it would have
                  // had if set at once.
                  CatchUp();
                  label_->setWordWrap(v);
                  Fit();
                });
  Alignment.Bind([this] { return alignment_; },
                 [this](const TAlignment& a) {
                   alignment_ = a;
                   const Qt::Alignment h = a == taCenter ? Qt::AlignHCenter
                                           : a == taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
                   label_->setAlignment(h | Qt::AlignTop);
                 });
}

// owedCaption_ is emptied before the text is set and measured. Both can raise events that lead
// back here, and the second call must find nothing owed.
void TLabel::CatchUp() {
  if (!owedCaption_) return;
  const std::string caption = std::move(*owedCaption_);
  owedCaption_.reset();
  label_->setText(Q(caption));
  Fit();
}

void TLabel::Fit() {
  if (!autoSize_) return;
  if (label_->wordWrap()) {
    // A wrapped label keeps its width and grows or shrinks in height only.
    label_->resize(label_->width(), label_->heightForWidth(label_->width()));
  } else {
    const QFontMetrics fm(label_->font());
    const QString text = label_->text();
    const int width = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    // Height follows the number of lines: "a\nb" has one break, so it is two lines and twice the
    // font's height. An empty caption gets no width but keeps the height of one line.
    const int lines = static_cast<int>(text.count('\n')) + 1;
    label_->resize(width, fm.height() * lines);
  }
  FireResizeIfChanged();
}

}  // namespace platform
