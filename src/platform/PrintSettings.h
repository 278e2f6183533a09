// What a print dialog returns and a print job uses: the printer or the file, copies and their
// order, the pages, the sides of the sheet, the paper and its orientation.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Pages From .. To, 1-based, both included.
struct TPageRange {
  int From = 0;
  int To = 0;
  friend bool operator==(const TPageRange&, const TPageRange&) = default;
};

// Which pages of the chosen ones are printed (for printing both sides by hand).
enum class TPageSet { All, Odd, Even };

// Printing on both sides: not, turned on the long edge or on the short edge.
enum class TDuplex { None, LongSide, ShortSide };

struct TPrintSettings {
  // The printer; empty: the system's default printer.
  std::string PrinterName;
  // "Print to File": the PDF file the job goes into instead of a printer; empty: the printer.
  std::string OutputFile;
  int Copies = 1;
  // Whole copies one after the other (1 2 3, 1 2 3), else each page's copies together (1 1 2 2).
  bool Collate = true;
  // The pages chosen, in the order given; empty: every page.
  std::vector<TPageRange> PageRanges;
  TPageSet PageSet = TPageSet::All;
  TDuplex Duplex = TDuplex::None;
  // The paper by its common name ("A4", "Letter", ...); empty: the printer's own.
  std::string PaperName;
  // Landscape or portrait; unset: as the document is laid out.
  std::optional<bool> Landscape;
};

// The ranges of a page list as a user types it ("1,3", "2-4, 7", "5-"; an open end runs to
// `lastPage`); nothing for text that is no page list (letters, 0, a range running backwards).
std::optional<std::vector<TPageRange>> ParsePageRanges(const std::string& text, int lastPage);

// The pages (1-based) the settings choose from a document of `pageCount` pages, in order: the
// ranges (pages past the end left out), then those of them with odd or even numbers.
std::vector<int> ChosenPages(const TPrintSettings& settings, int pageCount);

// The pages as they go to the printer when the program itself makes `copies` copies: whole
// copies one after the other when collated, else each page repeated.
std::vector<int> PagesWithCopies(const std::vector<int>& pages, int copies, bool collate);

}  // namespace platform
