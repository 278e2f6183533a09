// Grids and list views.
#include <algorithm>

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/ControlAccess_internal.h"
#include "platform/Controls.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

// Implements a string grid over QTableWidget and a list view over QTreeWidget, both of which put
// off building their Qt widget. Until MakeWidget runs, the grid's texts and sizes wait in owed_
// and a list column's caption and width wait in the column itself. Accessors work on that store or
// on the live widget, and calls that need real Qt state go through MakeOwedWidget first.
// MakeWidget then plays the stored values into the new widget. In the grid, syncing_ marks changes
// the code makes itself, so that they do not reach OnSelectCell, while typing and cell painting
// reach the handlers through the item delegate.
struct GridAccess {
  // Runs while the cell's editor is still open. The text goes into the item first, so a handler
  // that reads Cells already finds the new value.
  static void Edited(TStringGrid& g, int col, int row, const QString& text) {
    g.syncing_ = true;
    if (QTableWidgetItem* item = g.table_->item(row, col)) item->setText(text);
    g.syncing_ = false;
    if (g.OnSetEditText) {
      // The handler is copied before the call, so it stays alive even if the code it runs assigns
      // OnSetEditText anew. The other events here are called the same way.
      const auto h = g.OnSetEditText;
      const std::string value = S(text);
      RunHandler([&] { h(&g, col, row, value); });
    }
  }

  // An owner-drawn cell: the handler paints on the grid's canvas, and the cell's box of that
  // picture is shown. False when the grid draws its cells itself.
  static bool OwnerDraw(TStringGrid& g, QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) {
    // Both conditions are needed to take over: with DefaultDrawing off but no handler set, the
    // cell still gets the ordinary painting from LiveDelegate::paint.
    if (g.defaultDrawing_ || !g.OnDrawCell) return false;
    TCanvas* canvas = g.Canvas();
    const QRect r = option.rect;
    const int col = index.column(), row = index.row();
    TGridDrawState state = TGridDrawState::None;
    // A cell is fixed when it lies in a fixed column or a fixed row, the same test StyleCell uses.
    // The states add up, so a selected cell with the focus carries both flags.
    if (col < g.fixedCols_ || row < g.fixedRows_) state = state | gdFixed;
    if (option.state & QStyle::State_Selected) state = state | gdSelected;
    if (option.state & QStyle::State_HasFocus) state = state | gdFocused;
    const auto h = g.OnDrawCell;
    // QRect::right() and bottom() name the last pixel inside, while TRect ends one past it. A cell
    // at x 10 that is 50 wide has right() 59 and is handed over as 10 to 60.
    const TRect rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    RunHandler([&] { h(&g, col, row, rect, state); });
    // The canvas shares the viewport's coordinates, so the same rectangle serves as source and
    // target. What the handler painted outside this cell's box is not copied now.
    painter->drawImage(r, *canvas->Image(), r);
    return true;
  }
};

namespace {

// The cell editor hands every keystroke's text to the grid at once, so Cells follows the typing.
class LiveDelegate : public QStyledItemDelegate {
 public:
  explicit LiveDelegate(TStringGrid& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
  // The base class picks the editor, and only a QLineEdit gets the live connection. Column and row
  // are captured by value, because the index is only good for the duration of this call.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const int col = index.column();
      const int row = index.row();
      TStringGrid* grid = &grid_;
      // textEdited fires for the user's typing but not for setText, so filling the editor with the
      // cell's present text does not raise OnSetEditText. With the line edit as context object,
      // the connection ends when the editor is destroyed.
      QObject::connect(line, &QLineEdit::textEdited, line,
                       [grid, col, row](const QString& t) { GridAccess::Edited(*grid, col, row, t); });
    }
    return editor;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!GridAccess::OwnerDraw(grid_, painter, option, index)) QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  TStringGrid& grid_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStringGrid

void TStringGrid::Owed::Resize(int newCols, int newRows) {
  // Cells are stored row by row, so with the column count unchanged a new row count only adds or
  // cuts entries at the end and no cell changes its place.
  if (newCols == cols) {
    cells.resize(static_cast<std::size_t>(newCols) * static_cast<std::size_t>(newRows));
  } else {
    // A column taken away takes its cells along; one added comes empty.
    std::vector<std::optional<std::string>> next(static_cast<std::size_t>(newCols) * static_cast<std::size_t>(newRows));
    // Only the part common to both sizes is moved, and each cell gets a new place because the row
    // length differs. Going from 3 columns to 2, the cell at column 1, row 1 moves from 1*3+1 = 4
    // to 1*2+1 = 3.
    for (int r = 0; r < std::min(rows, newRows); ++r)
      for (int c = 0; c < std::min(cols, newCols); ++c)
        next[static_cast<std::size_t>(r * newCols + c)] = std::move(cells[static_cast<std::size_t>(r * cols + c)]);
    cells = std::move(next);
  }
  // Sections taken away lose their sizes; new ones take the default.
  colWidths.resize(static_cast<std::size_t>(newCols), 0);
  rowHeights.resize(static_cast<std::size_t>(newRows), 0);
  cols = newCols;
  rows = newRows;
}

TStringGrid::TStringGrid(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, StandIn(AParent)), owed_(std::make_unique<Owed>()) {
  // A table's own focus policy, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->resize(320, 120);

  // The count never falls below one: assigning 0 or a negative number gives a single column. On
  // the live table a new count is followed by Rebuild, since added cells have no item yet and need
  // their flags and background.
  ColCount.Bind([this] { return owed_ ? owed_->cols : table_->columnCount(); },
                [this](const int& n) {
                  if (owed_) return owed_->Resize(std::max(1, n), owed_->rows);
                  table_->setColumnCount(std::max(1, n));
                  Rebuild();
                });
  RowCount.Bind([this] { return owed_ ? owed_->rows : table_->rowCount(); },
                [this](const int& n) {
                  if (owed_) return owed_->Resize(owed_->cols, std::max(1, n));
                  table_->setRowCount(std::max(1, n));
                  Rebuild();
                });
  // The number is only stored while there is no table, as MakeWidget styles all cells later. With
  // a table, Rebuild must run at once, because cells can change between fixed and editable.
  FixedCols.Bind([this] { return fixedCols_; },
                 [this](const int& n) {
                   fixedCols_ = std::max(0, n);
                   if (table_) Rebuild();
                 });
  FixedRows.Bind([this] { return fixedRows_; },
                 [this](const int& n) {
                   fixedRows_ = std::max(0, n);
                   if (table_) Rebuild();
                 });
  // The current cell is known only to the table, so even reading Col builds the widget. Assigning
  // keeps the current row, or takes row 0 when there is no current cell and currentRow() is -1.
  Col.Bind(
      [this] {
        MakeOwedWidget();
        return table_->currentColumn();
      },
      [this](const int& c) {
        MakeOwedWidget();
        table_->setCurrentCell(std::max(0, table_->currentRow()), c);
      });
  // Mirrors Col: the column is kept, or 0 is used when no cell is current.
  Row.Bind(
      [this] {
        MakeOwedWidget();
        return table_->currentRow();
      },
      [this](const int& r) {
        MakeOwedWidget();
        table_->setCurrentCell(r, std::max(0, table_->currentColumn()));
      });
  DefaultColWidth.Bind([this] { return defaultColWidth_; },
                       [this](const int& w) {
                         // A size the header would raise to its least is left to the table.
                         if (w < 1) MakeOwedWidget();
                         defaultColWidth_ = w;
                         // Zero in the store means the default size, so this drops widths set one
                         // by one, just as the loop over the live table below does. A later
                         // default therefore overrides earlier single widths.
                         if (owed_) return std::fill(owed_->colWidths.begin(), owed_->colWidths.end(), 0);
                         table_->horizontalHeader()->setDefaultSectionSize(w);
                         // setDefaultSectionSize alone would leave columns with a width of their
                         // own as they are, so each column is set explicitly.
                         for (int c = 0; c < table_->columnCount(); ++c) table_->setColumnWidth(c, w);
                       });
  // Works as DefaultColWidth does, on the rows: a height below 1 builds the table first, because a
  // stored 0 would be read as the default.
  DefaultRowHeight.Bind([this] { return defaultRowHeight_; },
                        [this](const int& h) {
                          if (h < 1) MakeOwedWidget();
                          defaultRowHeight_ = h;
                          if (owed_) return std::fill(owed_->rowHeights.begin(), owed_->rowHeights.end(), 0);
                          table_->verticalHeader()->setDefaultSectionSize(h);
                          for (int r = 0; r < table_->rowCount(); ++r) table_->setRowHeight(r, h);
                        });
  DefaultDrawing.Bind([this] { return defaultDrawing_; },
                      [this](const bool& v) {
                        defaultDrawing_ = v;
                        if (table_) table_->viewport()->update();
                      });
  Options.Bind([this] { return options_; },
               [this](const TGridOptions& o) {
                 options_ = o;
                 // Remembers that Options was assigned at all. Without it, MakeWidget skips
                 // ApplyOptions, and the table keeps Qt's own Tab handling and selection behaviour
                 // instead of those derived from options_.
                 optionsGiven_ = true;
                 if (table_) ApplyOptions();
               });
  ScrollBars.Bind([this] { return scrollBars_; },
                  [this](const TScrollStyle& s) {
                    scrollBars_ = s;
                    if (table_) ApplyScrollBars();
                  });
  OweWidget();
}

// Builds the real table and moves the owed state into it. The order matters: sizes and counts
// first, then an item for every cell, then the texts, then single widths and heights, and the
// selection signal last so that none of this setup calls OnSelectCell.
QWidget* TStringGrid::MakeWidget(QWidget* host) {
  table_ = new QTableWidget(host);
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setItemDelegate(new LiveDelegate(*this, table_));
  table_->viewport()->setMouseTracking(true);
  ApplyScrollBars();
  // The least size first, so that no default size given is raised to the style's least.
  table_->verticalHeader()->setMinimumSectionSize(1);
  table_->horizontalHeader()->setMinimumSectionSize(1);
  table_->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  table_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  // Taking the store out of owed_ makes it null from here on, so accessors called from now on use
  // the table. The local pointer keeps the values for the loops below and frees them on return.
  const std::unique_ptr<Owed> owed = std::move(owed_);
  table_->setColumnCount(owed->cols);
  table_->setRowCount(owed->rows);
  // Either branch ends in Rebuild, which gives every cell an item. The text loop below relies on
  // that, as it uses item(r, c) without a null check.
  if (optionsGiven_)
    ApplyOptions();
  else
    Rebuild();
  // Set again because Rebuild leaves syncing_ false when it returns. Only cells that were given a
  // text are written; the rest keep their empty item.
  syncing_ = true;
  for (int r = 0; r < owed->rows; ++r)
    for (int c = 0; c < owed->cols; ++c)
      if (const auto& text = owed->cells[static_cast<std::size_t>(r * owed->cols + c)])
        table_->item(r, c)->setText(Q(*text));
  syncing_ = false;
  // A stored 0 stands for the default and is skipped, leaving the section at the default size set
  // above.
  for (int c = 0; c < owed->cols; ++c)
    if (const int w = owed->colWidths[static_cast<std::size_t>(c)]) table_->setColumnWidth(c, w);
  for (int r = 0; r < owed->rows; ++r)
    if (const int h = owed->rowHeights[static_cast<std::size_t>(r)]) table_->setRowHeight(r, h);

  QObject::connect(table_, &QTableWidget::currentCellChanged, table_,
                   [this](int row, int col, int oldRow, int oldCol) {
                     // Skips moves the code makes itself under syncing_, and a current cell of -1,
                     // which Qt reports when no cell is current.
                     if (syncing_ || !OnSelectCell || row < 0 || col < 0) return;
                     bool can = true;
                     const auto h = OnSelectCell;
                     RunHandler([&] { h(this, col, row, can); });
                     // Qt reports the change after it has happened, so a refusal is carried out by
                     // going back to the old cell. syncing_ keeps that second move from asking the
                     // handler again. With no old cell to return to, the new one stays current.
                     if (!can && oldRow >= 0 && oldCol >= 0) {
                       syncing_ = true;
                       table_->setCurrentCell(oldRow, oldCol);
                       syncing_ = false;
                     }
                   });
  return table_;
}

TStringGrid::~TStringGrid() = default;

// Needs table_, so Options calls it only once the table exists. It ends in Rebuild because
// goEditing also decides each cell's editable flag in StyleCell; edit triggers alone would not
// open an editor.
void TStringGrid::ApplyOptions() {
  const TGridOptions o = options_;
  QAbstractItemView::EditTriggers t = QAbstractItemView::NoEditTriggers;
  if (Contains(o, goEditing)) {
    t = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
        QAbstractItemView::SelectedClicked;
    // CurrentChanged opens the editor as soon as a cell becomes current. It is added only under
    // goEditing, so goAlwaysShowEditor alone does nothing.
    if (Contains(o, goAlwaysShowEditor)) t |= QAbstractItemView::CurrentChanged;
  }
  table_->setEditTriggers(t);
  table_->setSelectionBehavior(Contains(o, goRowSelect) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
  table_->setTabKeyNavigation(Contains(o, goTabs));
  Rebuild();
}

void TStringGrid::ApplyScrollBars() {
  const TScrollStyle s = scrollBars_;
  // A bar that the style includes appears only when the contents do not fit; one it leaves out
  // stays hidden even then.
  table_->setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(s == ssVertical || s == ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

namespace {
constexpr int kColumnEdgeGrab = 3;  // pixels either side of a column's right edge that grab it
constexpr int kLeastSizedColumn = 5;  // a column sized by the user keeps this many pixels
}  // namespace

// Returns the column whose right edge lies within the grab range of the viewport position x, or
// -1. A column 64 wide at position 0 with a grid line of 1 has its edge at 63 and is grabbed from
// 60 to 66. If the next column is 5 wide, its edge at 68 is grabbed from 65, and for 65 and 66
// that right-hand column wins.
int TStringGrid::ColumnEdgeAt(int x) const {
  // From the right, so that a column sized down to a few pixels can still be widened again.
  for (int c = table_->columnCount() - 1; c >= 0; --c) {
    if (table_->isColumnHidden(c)) continue;
    const int edge = table_->columnViewportPosition(c) + table_->columnWidth(c) - GridLineWidth();
    if (x >= edge - kColumnEdgeGrab && x <= edge + kColumnEdgeGrab) return c;
  }
  return -1;
}

// With goColSizing, the viewport's mouse sizes columns: the pointer over a column's right edge
// shows the sizing cursor, a left press there grabs the edge and the moves carry it until the
// release. Those presses, moves and releases are no clicks of the grid.
bool TStringGrid::WidgetEvent(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
  // A drag under way is still handled when goColSizing is switched off meanwhile, since sizingCol_
  // stays set until the release. All other events take the base class's path.
  if (!mouse || table_ == nullptr || receiver != table_->viewport() ||
      (!Contains(options_, goColSizing) && sizingCol_ < 0))
    return TWinControl::WidgetEvent(receiver, event);
  auto* me = static_cast<QMouseEvent*>(event);
  const int x = me->position().toPoint().x();
  if (sizingCol_ >= 0) {
    if (type == QEvent::MouseMove) {
      // The width is worked out from the values at the press and not from the last move, so errors
      // cannot add up. Pressed at x 100 on a column 64 wide, a move to 130 gives 94, and a move to
      // 20 gives -16, which is raised to 5.
      table_->setColumnWidth(sizingCol_, std::max(kLeastSizedColumn, sizingFromWidth_ + x - sizingFromX_));
    } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
      sizingCol_ = -1;
    }
    // While an edge is held, every mouse event on the viewport is swallowed, including presses of
    // other buttons, so neither the table nor the base class acts on them. Only releasing the left
    // button ends the drag.
    return true;
  }
  const int edge = ColumnEdgeAt(x);
  // The cursor changes only with no button down, so dragging a selection across an edge does not
  // make it flicker. This branch does not return, and the move still goes to the base class.
  if (type == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
    if (edge >= 0)
      table_->viewport()->setCursor(Qt::SplitHCursor);
    else
      table_->viewport()->unsetCursor();
  } else if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
             me->button() == Qt::LeftButton && edge >= 0) {
    // Start position and width are kept together for the moves that follow. A double click counts
    // as a press here because Qt sends it in place of the second press, which would otherwise
    // reach the table as a click.
    sizingCol_ = edge;
    sizingFromX_ = x;
    sizingFromWidth_ = table_->columnWidth(edge);
    return true;
  }
  return TWinControl::WidgetEvent(receiver, event);
}

// Gives a picture at least as large as the viewport, so cell rectangles can be used on it
// unchanged. It is made on first use, and an empty viewport still yields one pixel.
TCanvas* TStringGrid::Canvas() {
  MakeOwedWidget();
  const QSize need = table_->viewport()->size().expandedTo(QSize(1, 1));
  if (!cellImage_) {
    cellImage_ = std::make_unique<QImage>(need, QImage::Format_RGB32);
    cellImage_->fill(Qt::white);
    cellCanvas_ = std::make_unique<TCanvas>(cellImage_.get());
  } else if (cellImage_->width() < need.width() || cellImage_->height() < need.height()) {
    *cellImage_ = QImage(need.expandedTo(cellImage_->size()), QImage::Format_RGB32);
    cellImage_->fill(Qt::white);
  }
  return cellCanvas_.get();
}

// Gives the cell's box in viewport coordinates with right and bottom one past the last pixel, as
// OnDrawCell receives it. An index outside the grid, or a cell for which Qt has no valid
// rectangle, gives a default TRect and no exception.
TRect TStringGrid::CellRect(int col, int row) const {
  Widget();
  if (col < 0 || row < 0 || col >= table_->columnCount() || row >= table_->rowCount()) return {};
  const QRect r = table_->visualRect(table_->model()->index(row, col));
  if (!r.isValid()) return {};
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Makes sure the cell has an item, then sets its flags and background from its place and the
// options. The text is not touched, so this can be repeated. Callers hold syncing_ around it.
void TStringGrid::StyleCell(int col, int row) {
  QTableWidgetItem* item = table_->item(row, col);
  if (!item) {
    item = new QTableWidgetItem();
    table_->setItem(row, col, item);
  }
  const bool fixed = col < fixedCols_ || row < fixedRows_;
  if (fixed) {
    // Without the selectable and editable flags, a fixed cell can be neither selected nor edited,
    // whatever Options says.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(bridge::ToQColor(clBtnFace));
  } else {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Contains(options_, goEditing)) f |= Qt::ItemIsEditable;
    item->setFlags(f);
    // An empty brush takes back the button colour of a cell that was fixed before FixedCols or
    // FixedRows went down.
    item->setBackground(QBrush());
  }
}

// Goes over every cell, so its cost grows with rows times columns. The signal blocker keeps the
// table's own signals quiet while items are created and changed, and is released on return.
void TStringGrid::Rebuild() {
  syncing_ = true;
  const QSignalBlocker block(table_);
  for (int r = 0; r < table_->rowCount(); ++r)
    for (int c = 0; c < table_->columnCount(); ++c) StyleCell(c, r);
  syncing_ = false;
}

std::string TStringGrid::GetCell(int col, int row) const {
  const int cols = owed_ ? owed_->cols : table_->columnCount();
  const int rows = owed_ ? owed_->rows : table_->rowCount();
  // Checked before the store or the table is touched, since the flat index alone would not catch a
  // bad column: in a grid of 4 columns, column 5 of row 0 would land on column 1 of row 1.
  if (col < 0 || row < 0 || col >= cols || row >= rows) throw ERangeError();
  // A cell never written reads as an empty string, the same answer a table cell without an item
  // gives below.
  if (owed_) return owed_->cells[static_cast<std::size_t>(row * cols + col)].value_or(std::string());
  const QTableWidgetItem* item = table_->item(row, col);
  return item ? S(item->text()) : std::string();
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
  const int cols = owed_ ? owed_->cols : table_->columnCount();
  const int rows = owed_ ? owed_->rows : table_->rowCount();
  if (col < 0 || row < 0 || col >= cols || row >= rows) throw ERangeError();
  if (owed_) {
    owed_->cells[static_cast<std::size_t>(row * cols + col)] = text;
    return;
  }
  syncing_ = true;
  // Creates the item if the cell has none, so the item() call on the next line cannot return null.
  StyleCell(col, row);
  table_->item(row, col)->setText(Q(text));
  syncing_ = false;
}

// Only pairs a getter with a setter for this cell. The range check sits in GetCell and SetCell, so
// a bad index raises ERangeError when the value is read or written.
IndexedRef<std::string> TStringGrid::Cells(int col, int row) {
  return IndexedRef<std::string>([this, col, row] { return GetCell(col, row); },
                                 [this, col, row](const std::string& s) { SetCell(col, row, s); });
}

// Serves row heights and column widths alike, as rows_ decides. The closures capture the grid and
// a copy of that flag rather than this, so they do not depend on the WidthsRef object.
IndexedRef<int> TStringGrid::WidthsRef::operator[](int i) {
  TStringGrid& g = grid_;
  const bool rows = rows_;
  return IndexedRef<int>(
      [&g, rows, i] {
        if (g.owed_) {
          const std::vector<int>& sizes = rows ? g.owed_->rowHeights : g.owed_->colWidths;
          if (i < 0 || static_cast<std::size_t>(i) >= sizes.size()) throw ERangeError();
          const int v = sizes[static_cast<std::size_t>(i)];
          // A stored 0 becomes the present default here, so sections without a size of their own
          // follow later changes of DefaultRowHeight or DefaultColWidth.
          return v != 0 ? v : rows ? g.defaultRowHeight_ : g.defaultColWidth_;
        }
        if (i < 0 || i >= (rows ? g.table_->rowCount() : g.table_->columnCount())) throw ERangeError();
        return rows ? g.table_->rowHeight(i) : g.table_->columnWidth(i);
      },
      [&g, rows, i](const int& v) {
        // A size below one is left to the table, which hides the section or keeps its least.
        if (v < 1) g.MakeOwedWidget();
        // Only sizes of 1 and more get here with owed_ still set, so a stored 0 keeps its one
        // meaning, the default.
        if (g.owed_) {
          std::vector<int>& sizes = rows ? g.owed_->rowHeights : g.owed_->colWidths;
          if (i < 0 || static_cast<std::size_t>(i) >= sizes.size()) throw ERangeError();
          sizes[static_cast<std::size_t>(i)] = v;
          return;
        }
        if (i < 0 || i >= (rows ? g.table_->rowCount() : g.table_->columnCount())) throw ERangeError();
        if (rows)
          g.table_->setRowHeight(i, v);
        else
          g.table_->setColumnWidth(i, v);
      });
}

// ---------------------------------------------------------------------------------------------
// TListView

TListItem::TListItem(TListView* owner) : owner_(owner) {}

// Asks the tree for the position. Items are added at the end of both the tree and items_, so this
// is also the index under which Items returns the item.
int TListItem::Index() const { return owner_->tree_->indexOfTopLevelItem(item_); }

TRect TListItem::DisplayRect() const {
  QTreeWidget* tree = owner_->tree_;
  const QRect r = tree->visualItemRect(item_);
  if (!r.isValid()) return {};
  // visualItemRect counts from the viewport, which starts below the header when one is shown.
  // Mapping the corner to the tree gives a box in the control's own coordinates.
  const QPoint at = tree->viewport()->mapTo(tree, r.topLeft());
  return {at.x(), at.y(), at.x() + r.width(), at.y() + r.height()};
}

TListView::TListView(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent, StandIn(AParent)) {
  // A tree's own focus policy, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->resize(250, 150);
  ViewStyle.Bind([this] { return viewStyle_; },
                 [this](const TViewStyle& s) {
                   viewStyle_ = s;
                   if (tree_) tree_->setHeaderHidden(s != vsReport);
                 });
  ReadOnly.Bind([this] { return readOnly_; }, [this](const bool& v) { readOnly_ = v; });
  SmallImages.Bind([this] { return smallImages_; },
                   [this](TImageList* const& list) {
                     smallImages_ = list;
                     RefreshIcons();
                   });
  // The getter searches items_ for the selected one and gives null if there is none. It can run
  // without a tree, because Add builds the tree and items_ is empty until then. The setter clears
  // first, so assigning null leaves nothing selected, and it also makes the item current so that
  // the keyboard goes on from there.
  Selected.Bind(
      [this]() -> TListItem* {
        for (const auto& item : items_)
          if (item->item_->isSelected()) return item.get();
        return nullptr;
      },
      [this](TListItem* const& item) {
        Tree()->clearSelection();
        if (item) {
          item->item_->setSelected(true);
          tree_->setCurrentItem(item->item_);
        }
      });
  ItemIndex.Bind(
      [this] {
        TListItem* item = Selected();
        return item ? item->Index() : -1;
      },
      [this](const int& i) { Selected = (i >= 0 && i < Items.Count()) ? Items[i] : nullptr; });
  OweWidget();
}

// For callers that cannot do without the tree. Code that can work without one tests tree_ instead
// and leaves the widget unbuilt.
QTreeWidget* TListView::Tree() {
  MakeOwedWidget();
  return tree_;
}

QWidget* TListView::MakeWidget(QWidget* host) {
  tree_ = new QTreeWidget(host);
  tree_->setRootIsDecorated(false);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  // A column keeps the width it is given; the last one does not stretch to the list's edge.
  tree_->header()->setStretchLastSection(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->viewport()->setMouseTracking(true);
  // The handler gets the item now selected, or null and false when the selection has become empty.
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
    if (!OnSelectItem) return;
    TListItem* item = Selected();
    const auto h = OnSelectItem;
    RunHandler([&] { h(this, item, item != nullptr); });
  });
  if (viewStyle_ == vsReport) tree_->setHeaderHidden(false);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    TListColumn& column = *columns_[i];
    const int index = static_cast<int>(i);
    // Widened before the caption and width are set, since both need the column to exist. Owed
    // values are cleared once applied; from then on the tree alone holds them.
    if (tree_->columnCount() < index + 1) tree_->setColumnCount(index + 1);
    if (column.owedCaption_) tree_->headerItem()->setText(index, Q(*column.owedCaption_));
    if (column.owedWidth_) tree_->setColumnWidth(index, *column.owedWidth_);
    column.owedCaption_.reset();
    column.owedWidth_.reset();
  }
  return tree_;
}

// The hooks write to tree items, so they are taken off before the members are destroyed and a late
// change of SubItems can no longer reach the tree.
TListView::~TListView() {
  for (auto& item : items_) item->SubItems.SetChangeHook({});
}

// An index of -1, one past the end of the image list, or no list at all removes the icon, so an
// old picture does not linger.
void TListView::RefreshItem(TListItem* item) {
  QTreeWidgetItem* q = item->item_;
  const int index = item->ImageIndex();
  if (smallImages_ && index >= 0 && index < smallImages_->Count())
    q->setIcon(0, QIcon(QPixmap::fromImage(smallImages_->Bitmap(index).Image())));
  else
    q->setIcon(0, QIcon());
}

void TListView::RefreshIcons() {
  for (auto& item : items_) RefreshItem(item.get());
}

// Creates the tree item and its TListItem together and binds the one to the other. The closures
// keep raw pointers, which stay good while items_ grows, because the vector holds unique_ptrs and
// the items themselves do not move.
TListItem* TListView::TListItems::Add() {
  TListView& v = view_;
  auto owned = std::unique_ptr<TListItem>(new TListItem(&v));
  TListItem* item = owned.get();
  item->item_ = new QTreeWidgetItem(v.Tree());
  QTreeWidgetItem* q = item->item_;
  item->Caption.Bind([q] { return S(q->text(0)); }, [q](const std::string& s) { q->setText(0, Q(s)); });
  item->ImageIndex.BindStored(-1, [&v, item](const int&) { v.RefreshItem(item); });
  item->Selected.Bind([q] { return q->isSelected(); }, [q](const bool& b) { q->setSelected(b); });
  // Runs on a change of SubItems and rewrites all columns after the first. Two sub-items need
  // three columns; if the tree has four, columns 1 and 2 get the texts and column 3 is blanked, so
  // texts of removed sub-items vanish.
  item->SubItems.SetChangeHook([&v, item, q] {
    const auto& subs = item->SubItems.Items();
    const int needed = static_cast<int>(subs.size()) + 1;
    if (v.tree_->columnCount() < needed) v.tree_->setColumnCount(needed);
    for (int c = 1; c < v.tree_->columnCount(); ++c)
      q->setText(c, c - 1 < static_cast<int>(subs.size()) ? Q(subs[static_cast<std::size_t>(c - 1)]) : QString());
  });
  v.items_.push_back(std::move(owned));
  return item;
}

void TListView::TListItems::Clear() {
  // Hooks go first, because clear() deletes the tree items they point to; the TListItems are
  // released last.
  for (auto& item : view_.items_) item->SubItems.SetChangeHook({});
  if (view_.tree_) view_.tree_->clear();
  view_.items_.clear();
}

void TListView::TListItems::Delete(int i) {
  if (i < 0 || i >= Count()) throw ERangeError();
  auto& items = view_.items_;
  const auto it = items.begin() + i;
  (*it)->SubItems.SetChangeHook({});
  // Deleting a QTreeWidgetItem also takes it out of its tree, so later items move up there as they
  // do in items_ after the erase.
  delete (*it)->item_;
  items.erase(it);
}

int TListView::TListItems::Count() const { return static_cast<int>(view_.items_.size()); }

TListItem* TListView::TListItems::operator[](int i) const {
  if (i < 0 || i >= Count()) throw ERangeError();
  return view_.items_[static_cast<std::size_t>(i)].get();
}

// The column keeps the index it gets here, and its closures use that number for good. The tree
// starts with one column, so the first Add finds its column there and later ones widen the tree.
TListColumn* TListView::TListColumns::Add() {
  TListView& v = view_;
  const int index = static_cast<int>(v.columns_.size());
  auto owned = std::unique_ptr<TListColumn>(new TListColumn());
  TListColumn* column = owned.get();
  TListView* view = &v;
  if (v.tree_ && v.tree_->columnCount() < index + 1) v.tree_->setColumnCount(index + 1);
  column->Caption.Bind(
      [view, column, index] {
        return view->tree_ ? S(view->tree_->headerItem()->text(index)) : column->owedCaption_.value_or(std::string());
      },
      [view, column, index](const std::string& s) {
        if (view->tree_)
          view->tree_->headerItem()->setText(index, Q(s));
        else
          column->owedCaption_ = s;
      });
  // Reading a width builds the tree, since only the header knows the width of a column that was
  // given none. Writing can wait in owedWidth_ until MakeWidget.
  column->Width.Bind([view, index] { return view->Tree()->columnWidth(index); },
                     [view, column, index](const int& w) {
                       if (view->tree_)
                         view->tree_->setColumnWidth(index, w);
                       else
                         column->owedWidth_ = w;
                     });
  v.columns_.push_back(std::move(owned));
  return column;
}

void TListView::TListColumns::Clear() {
  // Emptied before Tree() is called, so if the widget is built here, MakeWidget finds no owed
  // captions or widths to apply. The tree keeps one column for the item captions, and its heading
  // is blanked.
  view_.columns_.clear();
  view_.Tree()->setColumnCount(1);
  view_.tree_->headerItem()->setText(0, QString());
}

int TListView::TListColumns::Count() const { return static_cast<int>(view_.columns_.size()); }

TListColumn* TListView::TListColumns::operator[](int i) const {
  if (i < 0 || i >= Count()) throw ERangeError();
  return view_.columns_[static_cast<std::size_t>(i)].get();
}

}  // namespace platform
