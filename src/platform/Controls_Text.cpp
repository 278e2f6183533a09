// Multi-line text: memos (also the program's hidden line buffers) and the rich-text box.
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include "platform/Controls.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

Qt::ScrollBarPolicy HorizontalPolicy(TScrollStyle s) {
  return (s == ssHorizontal || s == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
}
Qt::ScrollBarPolicy VerticalPolicy(TScrollStyle s) {
  return (s == ssVertical || s == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
}
// Only AlwaysOn counts as a bar the program asked for. AsNeeded reads back as no bar, which lets
// the rich-text box use AsNeeded sideways and still report ssVertical or ssNoScroll as it was set.
TScrollStyle StyleOf(Qt::ScrollBarPolicy h, Qt::ScrollBarPolicy v) {
  const bool hs = h == Qt::ScrollBarAlwaysOn;
  const bool vs = v == Qt::ScrollBarAlwaysOn;
  return hs && vs ? ssBoth : hs ? ssHorizontal : vs ? ssVertical : ssNoScroll;
}

// The control's text: its lines joined by CRLF, without a break after the last one.
std::string JoinedText(const TStrings& lines) {
  // GetText ends each line with the break, the last one too, so one CRLF is cut: the lines "a" and
  // "b" give "a\r\nb\r\n", six characters, and four are kept. With no lines there is nothing to
  // cut. A single empty line also comes out as an empty text.
  std::string text = lines.GetText("\r\n");
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

// A plain-text widget's text as lines (Qt keeps paragraph breaks as LF).
std::vector<std::string> WidgetLines(const QString& text) {
  // Splitting an empty text would give one empty line, so it is answered first with no lines. A
  // break at the end does count: "a\n" gives two lines, "a" and an empty one.
  if (text.isEmpty()) return {};
  std::vector<std::string> lines;
  for (const QString& line : text.split('\n')) lines.push_back(S(line));
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent, StandIn(AParent)) {
  // A text box's own focus policy, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->resize(185, 89);
  Lines.SetChangeHook([this] { LinesChanged(); });
  Text.Bind([this] { return JoinedText(Lines); }, [this](const std::string& s) { Lines.SetText(s); });
  // Until the widget exists these settings wait in owed_, and a read falls back to the value a new
  // box would have. Once edit_ is set, the widget alone holds them.
  ReadOnly.Bind([this] { return edit_ ? edit_->isReadOnly() : owed_.readOnly.value_or(false); },
                [this](const bool& v) { edit_ ? edit_->setReadOnly(v) : void(owed_.readOnly = v); });
  ScrollBars.Bind(
      [this] {
        return edit_ ? StyleOf(edit_->horizontalScrollBarPolicy(), edit_->verticalScrollBarPolicy())
                     : owed_.scrollBars.value_or(ssNoScroll);
      },
      [this](const TScrollStyle& s) {
        if (!edit_) return void(owed_.scrollBars = s);
        edit_->setHorizontalScrollBarPolicy(HorizontalPolicy(s));
        edit_->setVerticalScrollBarPolicy(VerticalPolicy(s));
      });
  WordWrap.Bind([this] { return edit_ ? edit_->lineWrapMode() != QPlainTextEdit::NoWrap : owed_.wordWrap.value_or(true); },
                [this](const bool& v) {
                  if (!edit_) return void(owed_.wordWrap = v);
                  edit_->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                });
  Modified.Bind([this] { return edit_ ? edit_->document()->isModified() : owed_.modified.value_or(false); },
                [this](const bool& v) { edit_ ? edit_->document()->setModified(v) : void(owed_.modified = v); });
  // This comes after the bindings because MakeWidget hands the owed settings over by assigning to
  // these same properties.
  OweWidget();
}

// edit_ must be set before the owed settings are assigned: the property setters look at it to
// choose between the widget and owed_, and would otherwise store the values again. The lines are
// not copied here. dirty_ stays set if they have changed, and SyncWidget brings them over when the
// widget is shown.
QWidget* TMemo::MakeWidget(QWidget* host) {
  edit_ = new QPlainTextEdit(host);
  edit_->viewport()->setMouseTracking(true);
  QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
    if (syncing_) return;
    // Here the widget is the source and Lines follows. The two then agree, so dirty_ is dropped
    // and the next show does not set the text again, which would lose the cursor and the undo
    // history.
    Lines.ReplaceQuietly(WidgetLines(edit_->toPlainText()));
    dirty_ = false;
    Changed();
  });
  if (owed_.readOnly) ReadOnly = *owed_.readOnly;
  if (owed_.scrollBars) ScrollBars = *owed_.scrollBars;
  if (owed_.wordWrap) WordWrap = *owed_.wordWrap;
  if (owed_.modified) Modified = *owed_.modified;
  owed_ = Owed{};
  return edit_;
}

// The hook holds a pointer to this memo, so it is taken off before the members are destroyed and a
// late change to the lines cannot call back into it.
TMemo::~TMemo() { Lines.SetChangeHook({}); }

void TMemo::LinesChanged() {
  dirty_ = true;
  // A memo nobody sees is a plain line buffer: its widget catches up when it is shown.
  if (edit_ && edit_->isVisible()) SyncWidget();
  Changed();
}

// Brings the widget up to date with Lines, and does nothing if they already agree or there is no
// widget yet. Changed is not called from here, since LinesChanged has announced the change
// already, perhaps long before the widget is shown.
void TMemo::SyncWidget() {
  if (!dirty_ || !edit_) return;
  syncing_ = true;
  {
    const QSignalBlocker block(edit_);
    std::string text = Lines.GetText("\n");
    // GetText ends the last line with a break too. Left in, it would show as an extra empty line:
    // "a\nb\n" must go to the widget as "a\nb".
    if (!text.empty()) text.pop_back();
    edit_->setPlainText(Q(text));
  }
  syncing_ = false;
  dirty_ = false;
}

// The text is handed over before the base class handles the show event, so the box is already
// filled when it appears. The receiver is compared because events of objects other than the widget
// itself may arrive here.
bool TMemo::WidgetEvent(QObject* receiver, QEvent* event) {
  if (receiver == widget_ && event->type() == QEvent::Show) SyncWidget();
  return TWinControl::WidgetEvent(receiver, event);
}

void TMemo::ApplyColor(TColor c) {
  // A memo still without its widget is given its colour when the widget is made.
  if (!edit_) return;
  // palette() returns a copy, so the change counts only once it is set back. Base is the colour a
  // text box paints behind its text.
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  edit_->setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::TRichEdit(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, StandIn(AParent)) {
  // A text box's own focus policy, which TabStop reads and changes on the stand-in.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->resize(185, 89);
  Lines.SetChangeHook([this] { LinesChanged(); });
  Text.Bind([this] { return JoinedText(Lines); }, [this](const std::string& s) { Lines.SetText(s); });
  ReadOnly.Bind([this] { return edit_ ? edit_->isReadOnly() : owedReadOnly_.value_or(false); },
                [this](const bool& v) { edit_ ? edit_->setReadOnly(v) : void(owedReadOnly_ = v); });
  // Unlike ReadOnly, this goes through Box(), so even reading it makes the widget. Without a fixed
  // horizontal bar, one still appears when a line is too wide.
  ScrollBars.Bind([this] { return StyleOf(Box()->horizontalScrollBarPolicy(), Box()->verticalScrollBarPolicy()); },
                  [this](const TScrollStyle& s) {
                    Box()->setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                         : Qt::ScrollBarAsNeeded);
                    Box()->setVerticalScrollBarPolicy(VerticalPolicy(s));
                  });
  SelStart.Bind([this] { return Box()->textCursor().selectionStart(); },
                [this](const int& v) {
                  QTextCursor c = Box()->textCursor();
                  // characterCount includes the paragraph mark that ends every document, so the
                  // last cursor position is one less. "abc" counts 4, and a SelStart of 10 becomes
                  // 3. A paragraph break is one position here, though SelText gives it as the two
                  // characters CRLF.
                  const int last = Box()->document()->characterCount() - 1;
                  c.setPosition(std::clamp(v, 0, std::max(0, last)));
                  Box()->setTextCursor(c);
                });
  SelLength.Bind(
      [this] {
        const QTextCursor c = Box()->textCursor();
        return c.selectionEnd() - c.selectionStart();
      },
      [this](const int& v) {
        QTextCursor c = Box()->textCursor();
        const int start = c.selectionStart();
        const int last = Box()->document()->characterCount() - 1;
        // Setting the start first drops the old selection and puts the anchor there; the second
        // move then stretches from it. In "hello" with start 2, a length of 10 asks for position
        // 12, is held to 5 and selects three characters.
        c.setPosition(start);
        c.setPosition(std::clamp(start + v, 0, std::max(0, last)), QTextCursor::KeepAnchor);
        Box()->setTextCursor(c);
      });
  SelText.Bind(
      [this] {
        QString t = Box()->textCursor().selectedText();
        t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        return S(t);
      },
      [this](const std::string& s) {
        QString t = Q(s);
        // insertText starts a new paragraph at each LF, so CRLF is reduced to that first. The text
        // replaces the selection, and since signals are not blocked, the textChanged handler
        // brings Lines up to date and calls Changed.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Box()->textCursor().insertText(t);
      });

  // Merging changes only the properties set in f, so a new colour leaves size and style alone.
  // With no selection the format applies to what is typed next. The setters below take their own
  // copy of this function, as the local one ends with the constructor.
  const auto merge = [this](const QTextCharFormat& f) {
    QTextCursor c = Box()->textCursor();
    if (c.hasSelection())
      c.mergeCharFormat(f);
    else
      Box()->mergeCurrentCharFormat(f);
  };
  SelAttributes.Color.Bind(
      [this] {
        const QColor q = Box()->textCursor().charFormat().foreground().color();
        return RGB(q.red(), q.green(), q.blue());
      },
      [merge](const TColor& c) {
        QTextCharFormat f;
        f.setForeground(bridge::ToQColor(c));
        merge(f);
      });
  SelAttributes.Style.Bind(
      [this] {
        const QTextCharFormat f = Box()->textCursor().charFormat();
        TFontStyles s = TFontStyles::None;
        if (f.fontWeight() >= QFont::Bold) s |= fsBold;
        if (f.fontItalic()) s |= fsItalic;
        if (f.fontUnderline()) s |= fsUnderline;
        if (f.fontStrikeOut()) s |= fsStrikeOut;
        return s;
      },
      [merge](const TFontStyles& s) {
        QTextCharFormat f;
        // All four properties are set, the absent ones too, so that merging turns off a style that
        // is missing from s instead of leaving it on.
        f.setFontWeight(Contains(s, fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(Contains(s, fsItalic));
        f.setFontUnderline(Contains(s, fsUnderline));
        f.setFontStrikeOut(Contains(s, fsStrikeOut));
        merge(f);
      });
  SelAttributes.Size.Bind(
      [this] {
        const QFont f = Box()->textCursor().charFormat().font();
        // A font sized in pixels is converted to points and rounded: 16 pixels give 16 * 72 / 96 +
        // 0.5 = 12.5, cut to 12. For a font sized in points pixelSize() is -1, and the point size
        // is returned as it is.
        return f.pixelSize() > 0 ? static_cast<int>(f.pixelSize() * 72.0 / 96.0 + 0.5) : f.pointSize();
      },
      [merge](const int& size) {
        TFont t;
        t.Size = size;
        QFont q;
        q.setPixelSize(std::max(1, t.PixelHeight()));
        QTextCharFormat f;
        // Only the pixel size was set on q, and this mode copies only what was set. Family, weight
        // and the rest of the text's font therefore survive the merge.
        f.setFont(q, QTextCharFormat::FontPropertiesSpecifiedOnly);
        merge(f);
      });
  SelAttributes.Name.Bind([this] { return S(Box()->textCursor().charFormat().font().family()); },
                          [merge](const std::string& name) {
                            QTextCharFormat f;
                            f.setFontFamilies(QStringList{Q(name)});
                            merge(f);
                          });
  OweWidget();
}

// Makes the widget on first use, so callers need no check for null. ReadOnly and ApplyColor look
// at edit_ directly instead, so that they do not bring the widget into being early.
QTextEdit* TRichEdit::Box() {
  MakeOwedWidget();
  return edit_;
}

QWidget* TRichEdit::MakeWidget(QWidget* host) {
  edit_ = new QTextEdit(host);
  edit_->setAcceptRichText(false);
  edit_->viewport()->setMouseTracking(true);
  QObject::connect(edit_, &QTextEdit::textChanged, edit_, [this] {
    if (syncing_) return;
    // shown_ records the lines the widget holds. It must follow the user's typing as well, because
    // LinesChanged compares against it to decide which paragraphs can stay.
    shown_ = WidgetLines(edit_->toPlainText());
    Lines.ReplaceQuietly(shown_);
    Changed();
  });
  if (owedReadOnly_) edit_->setReadOnly(*owedReadOnly_);
  owedReadOnly_.reset();
  return edit_;
}

TRichEdit::~TRichEdit() { Lines.SetChangeHook({}); }

// Rewrites only from the first line that differs, so appending a line leaves the earlier ones and
// their formats untouched. With a, b, c shown and a, x wanted, one line is common: b and c are
// removed and x is added. Unlike the memo, the box is updated at once even while hidden.
void TRichEdit::LinesChanged() {
  const std::vector<std::string>& now = Lines.Items();
  std::size_t same = 0;
  while (same < shown_.size() && same < now.size() && shown_[same] == now[same]) ++same;
  syncing_ = true;
  {
    const QSignalBlocker block(Box());
    QTextDocument* doc = edit_->document();
    QTextCursor c(doc);
    // Lines past the common start go; the formats of the lines before them stay.
    if (same < shown_.size()) {
      if (same == 0) {
        doc->clear();
      } else {
        const QTextBlock first = doc->findBlockByNumber(static_cast<int>(same));
        // Starting one position before the block takes in the break that ends the last kept line.
        // Otherwise an empty paragraph would remain and the next insertBlock would add a second.
        // The first line has no break before it, so that case clears the document.
        c.setPosition(first.position() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
      }
    }
    const QTextCharFormat plain;
    for (std::size_t i = same; i < now.size(); ++i) {
      c.movePosition(QTextCursor::End);
      if (i > 0) c.insertBlock(QTextBlockFormat(), plain);
      c.setCharFormat(plain);
      c.insertText(Q(now[i]), plain);
    }
  }
  shown_ = now;
  syncing_ = false;
  Changed();
}

void TRichEdit::ScrollCaret() { Box()->ensureCursorVisible(); }

void TRichEdit::SetMargins(int left, int right) {
  QTextFrame* root = Box()->document()->rootFrame();
  QTextFrameFormat f = root->frameFormat();
  f.setLeftMargin(left);
  f.setRightMargin(right);
  root->setFrameFormat(f);
}

void TRichEdit::ApplyColor(TColor c) {
  if (!edit_) return;
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  edit_->setPalette(pal);
}

}  // namespace platform
