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
TScrollStyle StyleOf(Qt::ScrollBarPolicy h, Qt::ScrollBarPolicy v) {
  const bool hs = h == Qt::ScrollBarAlwaysOn;
  const bool vs = v == Qt::ScrollBarAlwaysOn;
  return hs && vs ? ssBoth : hs ? ssHorizontal : vs ? ssVertical : ssNoScroll;
}

// The control's text: its lines joined by CRLF, without a break after the last one.
std::string JoinedText(const TStrings& lines) {
  std::string text = lines.GetText("\r\n");
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

// A plain-text widget's text as lines (Qt keeps paragraph breaks as LF).
std::vector<std::string> WidgetLines(const QString& text) {
  if (text.isEmpty()) return {};
  std::vector<std::string> lines;
  for (const QString& line : text.split('\n')) lines.push_back(S(line));
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new QPlainTextEdit(bridge::HostOf(AParent))) {
  edit_ = static_cast<QPlainTextEdit*>(widget_);
  edit_->resize(185, 89);
  edit_->viewport()->setMouseTracking(true);
  Lines.SetChangeHook([this] { LinesChanged(); });
  QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
    if (syncing_) return;
    Lines.ReplaceQuietly(WidgetLines(edit_->toPlainText()));
    dirty_ = false;
    Changed();
  });
  Text.Bind([this] { return JoinedText(Lines); }, [this](const std::string& s) { Lines.SetText(s); });
  ReadOnly.Bind([this] { return edit_->isReadOnly(); }, [this](const bool& v) { edit_->setReadOnly(v); });
  ScrollBars.Bind([this] { return StyleOf(edit_->horizontalScrollBarPolicy(), edit_->verticalScrollBarPolicy()); },
                  [this](const TScrollStyle& s) {
                    edit_->setHorizontalScrollBarPolicy(HorizontalPolicy(s));
                    edit_->setVerticalScrollBarPolicy(VerticalPolicy(s));
                  });
  WordWrap.Bind([this] { return edit_->lineWrapMode() != QPlainTextEdit::NoWrap; },
                [this](const bool& v) {
                  edit_->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                });
  Modified.Bind([this] { return edit_->document()->isModified(); },
                [this](const bool& v) { edit_->document()->setModified(v); });
}

TMemo::~TMemo() { Lines.SetChangeHook({}); }

void TMemo::LinesChanged() {
  dirty_ = true;
  // A memo nobody sees is a plain line buffer: its widget catches up when it is shown.
  if (edit_->isVisible()) SyncWidget();
  Changed();
}

void TMemo::SyncWidget() {
  if (!dirty_) return;
  syncing_ = true;
  {
    const QSignalBlocker block(edit_);
    std::string text = Lines.GetText("\n");
    if (!text.empty()) text.pop_back();
    edit_->setPlainText(Q(text));
  }
  syncing_ = false;
  dirty_ = false;
}

bool TMemo::WidgetEvent(QObject* receiver, QEvent* event) {
  if (receiver == widget_ && event->type() == QEvent::Show) SyncWidget();
  return TWinControl::WidgetEvent(receiver, event);
}

void TMemo::ApplyColor(TColor c) {
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  edit_->setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::TRichEdit(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, new QTextEdit(bridge::HostOf(AParent))) {
  edit_ = static_cast<QTextEdit*>(widget_);
  edit_->resize(185, 89);
  edit_->setAcceptRichText(false);
  edit_->viewport()->setMouseTracking(true);
  Lines.SetChangeHook([this] { LinesChanged(); });
  QObject::connect(edit_, &QTextEdit::textChanged, edit_, [this] {
    if (syncing_) return;
    shown_ = WidgetLines(edit_->toPlainText());
    Lines.ReplaceQuietly(shown_);
    Changed();
  });
  Text.Bind([this] { return JoinedText(Lines); }, [this](const std::string& s) { Lines.SetText(s); });
  ReadOnly.Bind([this] { return edit_->isReadOnly(); }, [this](const bool& v) { edit_->setReadOnly(v); });
  ScrollBars.Bind([this] { return StyleOf(edit_->horizontalScrollBarPolicy(), edit_->verticalScrollBarPolicy()); },
                  [this](const TScrollStyle& s) {
                    edit_->setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                         : Qt::ScrollBarAsNeeded);
                    edit_->setVerticalScrollBarPolicy(VerticalPolicy(s));
                  });
  SelStart.Bind([this] { return edit_->textCursor().selectionStart(); },
                [this](const int& v) {
                  QTextCursor c = edit_->textCursor();
                  const int last = edit_->document()->characterCount() - 1;
                  c.setPosition(std::clamp(v, 0, std::max(0, last)));
                  edit_->setTextCursor(c);
                });
  SelLength.Bind(
      [this] {
        const QTextCursor c = edit_->textCursor();
        return c.selectionEnd() - c.selectionStart();
      },
      [this](const int& v) {
        QTextCursor c = edit_->textCursor();
        const int start = c.selectionStart();
        const int last = edit_->document()->characterCount() - 1;
        c.setPosition(start);
        c.setPosition(std::clamp(start + v, 0, std::max(0, last)), QTextCursor::KeepAnchor);
        edit_->setTextCursor(c);
      });
  SelText.Bind(
      [this] {
        QString t = edit_->textCursor().selectedText();
        t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        return S(t);
      },
      [this](const std::string& s) {
        QString t = Q(s);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        edit_->textCursor().insertText(t);
      });

  const auto merge = [this](const QTextCharFormat& f) {
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection())
      c.mergeCharFormat(f);
    else
      edit_->mergeCurrentCharFormat(f);
  };
  SelAttributes.Color.Bind(
      [this] {
        const QColor q = edit_->textCursor().charFormat().foreground().color();
        return RGB(q.red(), q.green(), q.blue());
      },
      [merge](const TColor& c) {
        QTextCharFormat f;
        f.setForeground(bridge::ToQColor(c));
        merge(f);
      });
  SelAttributes.Style.Bind(
      [this] {
        const QTextCharFormat f = edit_->textCursor().charFormat();
        TFontStyles s = TFontStyles::None;
        if (f.fontWeight() >= QFont::Bold) s |= fsBold;
        if (f.fontItalic()) s |= fsItalic;
        if (f.fontUnderline()) s |= fsUnderline;
        if (f.fontStrikeOut()) s |= fsStrikeOut;
        return s;
      },
      [merge](const TFontStyles& s) {
        QTextCharFormat f;
        f.setFontWeight(Contains(s, fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(Contains(s, fsItalic));
        f.setFontUnderline(Contains(s, fsUnderline));
        f.setFontStrikeOut(Contains(s, fsStrikeOut));
        merge(f);
      });
  SelAttributes.Size.Bind(
      [this] {
        const QFont f = edit_->textCursor().charFormat().font();
        return f.pixelSize() > 0 ? static_cast<int>(f.pixelSize() * 72.0 / 96.0 + 0.5) : f.pointSize();
      },
      [merge](const int& size) {
        TFont t;
        t.Size = size;
        QFont q;
        q.setPixelSize(std::max(1, t.PixelHeight()));
        QTextCharFormat f;
        f.setFont(q, QTextCharFormat::FontPropertiesSpecifiedOnly);
        merge(f);
      });
  SelAttributes.Name.Bind([this] { return S(edit_->textCursor().charFormat().font().family()); },
                          [merge](const std::string& name) {
                            QTextCharFormat f;
                            f.setFontFamilies(QStringList{Q(name)});
                            merge(f);
                          });
}

TRichEdit::~TRichEdit() { Lines.SetChangeHook({}); }

void TRichEdit::LinesChanged() {
  const std::vector<std::string>& now = Lines.Items();
  std::size_t same = 0;
  while (same < shown_.size() && same < now.size() && shown_[same] == now[same]) ++same;
  syncing_ = true;
  {
    const QSignalBlocker block(edit_);
    QTextDocument* doc = edit_->document();
    QTextCursor c(doc);
    // Lines past the common start go; the formats of the lines before them stay.
    if (same < shown_.size()) {
      if (same == 0) {
        doc->clear();
      } else {
        const QTextBlock first = doc->findBlockByNumber(static_cast<int>(same));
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

void TRichEdit::ScrollCaret() { edit_->ensureCursorVisible(); }

void TRichEdit::SetMargins(int left, int right) {
  QTextFrame* root = edit_->document()->rootFrame();
  QTextFrameFormat f = root->frameFormat();
  f.setLeftMargin(left);
  f.setRightMargin(right);
  root->setFrameFormat(f);
}

void TRichEdit::ApplyColor(TColor c) {
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, bridge::ToQColor(c));
  edit_->setPalette(pal);
}

}  // namespace platform
