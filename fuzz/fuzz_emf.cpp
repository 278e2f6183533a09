// Fuzz target of the metafile record reader, the player and the PDF renderer: any bytes are
// either refused with an error or read and replayed onto a picture and onto a PDF page without a
// read or write outside the buffer; the same bytes behind a recorded header exercise the records
// themselves, and a picture played into a recorded page replays as the page's own records.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Metafile.h"
#include "report/KesPdf.h"

namespace {

void Replay(const platform::TMetafile& mf) {
  try {
    platform::TEmfReader reader(mf.Bytes);
    while (reader.Next()) {
    }
  } catch (const platform::EMetafileError&) {
  }
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  for (bool aa : {true, false}) {
    try {
      platform::PlayMetafile(mf, p, QRectF(0, 0, 64, 48), platform::TPlayOptions{aa});
    } catch (const platform::EMetafileError&) {
    }
  }
  // The PDF renderer: a malformed metafile, a window extent of 0 or a font size out of range
  // fail the page with an error; the page is written out all the same.
  kes::TPdfDocument doc(true);
  doc.FPrinterPxPerInch = {300, 300};
  doc.AddPage();
  for (auto tp : {kes::tpSetTextJustification, kes::tpExactTextCharacterPositining}) {
    try {
      doc.Canvas()->RenderMetaFile(mf, 0.32f, 0.32f, 0, 0, tp, 99, 101, kes::tcAlwaysClip);
    } catch (const platform::Exception&) {
    } catch (const kes::EKesException&) {
    }
  }
  kes::THeapMemoryStream out;
  doc.SaveToStream(&out);
}

// The bytes as a picture played into a box of a recorded page (the report's metafile
// pictures): refused whole, or copied with its objects moved to the page's free slots; the page
// then replays as any other.
void ReplayAsPicture(const platform::TMetafile& mf) {
  platform::TMetafileCanvas page(64, 48);
  page.SelectObject(page.CreateFont(platform::TLogFont{}));
  try {
    page.PlayMetafile(mf, {8, 8, 56, 40});
  } catch (const platform::EMetafileError&) {
    return;
  }
  page.ExtTextOut(1, 1, 0, nullptr, u"after");
  Replay(page.Finish());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    static int argc = 1;
    static char name[] = "fuzz_emf";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return true;
  }();
  (void)started;

  // 1. The input as a whole metafile (an exact-size copy, so a read past it is caught).
  platform::TMetafile whole;
  whole.Bytes.assign(data, data + size);
  whole.Bytes.shrink_to_fit();
  Replay(whole);
  ReplayAsPicture(whole);

  // 2. The input as the records after a valid header with a table of 8 handles.
  platform::TMetafileCanvas canvas(64, 48);
  for (int i = 0; i < 8; ++i) canvas.CreateBrush(platform::BS_SOLID, platform::clRed);
  platform::TMetafile framed = canvas.Finish();
  framed.Bytes.resize(framed.Bytes.size() - 20);  // drop EMR_EOF
  framed.Bytes.insert(framed.Bytes.end(), data, data + size);
  framed.Bytes.shrink_to_fit();
  Replay(framed);
  return 0;
}
