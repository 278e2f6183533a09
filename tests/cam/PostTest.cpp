// Reading the post definition: block values, machine settings and the shipped post files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneWindow.h"
#include "platform/Files.h"
#include "platform/Forms.h"

namespace kestrane {
namespace {

// Answers through a window of plain values and keeps every global the post reader writes.
class PostTest : public ::testing::Test {
 protected:
  // Points defaultpath at a scratch folder, where loadpost looks for its file. The process id in
  // the name keeps test programs running at the same time from overwriting each other's post.
  void SetUp() override {
    folder_ = testing::TempDir() + "kes-post-" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    saved_path_ = defaultpath;
    defaultpath = folder_;
  }
  // The folder is shared by the tests of one process, so the post file has to go: the missing-file
  // test relies on finding none. The termination request sits in the global Application and would
  // otherwise carry over into later tests.
  void TearDown() override {
    platform::DeleteFile(folder_ + postfile);
    platform::Application->ResetTermination();
    defaultpath = saved_path_;
    post = saved_post_;
    postname = saved_name_;
    leadfilename = saved_lead_;
    tecfilename = saved_tec_;
    ppleadlen = saved_pplen_;
    ppovercut = saved_ppover_;
    onlinespeed = saved_online_;
    mvcm18 = saved_m18_;
    machinetype = saved_machine_;
    maxtraverselen = saved_traverse_;
  }

  // Fills the buffer that getvalue and paramdefined search, without going through a file. The
  // earlier content is replaced as a whole.
  void lines(const std::string& text) { w_.lines(WinMemo::IOmemo).Text = text; }

  // Binary mode keeps "\n" and "\r\n" exactly as given. The stream is a temporary, so it is closed
  // at the end of the statement and the file is complete before loadpost opens it.
  void writepost(const std::string& text) {
    std::ofstream(folder_ + postfile, std::ios::binary) << text;
  }

  void loadtext(const std::string& text) {
    writepost(text);
    loadpost();
  }

  std::string folder_;
  LooseWindow w_;

 private:
  // Declared after the window, so it is released before the window it refers to is destroyed.
  ScopedWindow on_{w_};
  std::string saved_path_;
  // These initialisers copy the globals when the fixture object is built, which happens for each
  // test before SetUp. A further global written by loadpost needs a copy here and a line in
  // TearDown.
  posttype saved_post_ = post;
  std::string saved_name_ = postname, saved_lead_ = leadfilename, saved_tec_ = tecfilename;
  double saved_pplen_ = ppleadlen, saved_ppover_ = ppovercut, saved_traverse_ = maxtraverselen;
  bool saved_online_ = onlinespeed, saved_m18_ = mvcm18;
  nctype saved_machine_ = machinetype;
};

// An empty value gives a block with no line at all between key and closing mark, not one with a
// blank line: block("inch", "") is "<inch>\n</>\n", and block("inch", "G70") is
// "<inch>\nG70\n</>\n".
std::string block(const std::string& key, const std::string& value) {
  return "<" + key + ">\n" + value + (value.empty() ? "" : "\n") + "</>\n";
}

TEST_F(PostTest, GetvalueReadsTheFirstBlockOfTheKey) {
  struct Case {
    const char* caption;
    std::string file;
    std::string key;
    std::string expected;
  };
  // The two capital cases fix where case is ignored: the key in the file may be written in any
  // case, but the name asked for is taken as it stands and so must be lower case. The expected
  // values also show that only whole lines are dropped, being empty or starting with ";", while
  // lines that are kept lose neither blanks nor "|".
  const Case cases[] = {
      {"two lines are joined with |", "<lineprefix>\nG01\nM07\n</>\n", "lineprefix", "G01|M07"},
      {"comments and empty lines only", "<cutinit>\n;M07\n\n; M08\n</>\n", "cutinit", ""},
      {"key in capitals", "<XPrefix>\nX\n</>\n", "xprefix", "X"},
      {"a name asked for in capitals finds nothing", "<xprefix>\nX\n</>\n", "XPrefix", ""},
      {"a key after a start of it", "<xpre <XPREFIX>\nX\n</>\n", "xprefix", "X"},
      {"blank after the bracket is no key", "< xprefix>\nX\n</>\n", "xprefix", ""},
      {"the first block wins", "<xprefix>\nX\n</>\n<xprefix>\nU\n</>\n", "xprefix", "X"},
      {"lines are taken untrimmed", "<yprefix>\n Y \n</>\n", "yprefix", " Y "},
      {"text around the key is ignored", "G00 <rapidprefix> rapid\nG00\n</>\n", "rapidprefix", "G00"},
      {"; comments only in the first column", "<metric>\n ;G71\n</>\n", "metric", " ;G71"},
      {"| inside a line stays", "<endoffile>\nM02|%\n</>\n", "endoffile", "M02|%"},
      {"closing mark anywhere ends the block", "<endoffile>\nM02\nM30 </> end\nM00\n", "endoffile", "M02"},
      {"text outside blocks is ignored", "note\n<absolut>\nG90\n</>\nmore\n", "absolut", "G90"},
      {"missing key", "<absolut>\nG90\n</>\n", "inch", ""},
      {"key on the last line", "<inch>", "inch", ""},
      {"unclosed block runs to the end", "<inch>\nG70\nG20", "inch", "G70|G20"},
      {"keys are whole words in brackets", "<mark1onx>\nA\n</>\n<mark1on>\nB\n</>\n", "mark1on", "B"},
      {"CRLF lines read as LF lines", "<lineprefix>\r\nG01\r\nM07\r\n</>\r\n", "lineprefix", "G01|M07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    lines(c.file);
    EXPECT_EQ(getvalue(c.key), c.expected);
  }
}

// Tells a key that is present with an empty block from one that is absent, which getvalue cannot
// do because both give an empty string. The pre-pierce defaults depend on this difference.
TEST_F(PostTest, ParamdefinedFindsTheKeyInAnyLine) {
  lines("; x\n<PrePierceLeadLen>\n</>\n");
  EXPECT_TRUE(paramdefined("prepierceleadlen"));
  EXPECT_FALSE(paramdefined("prepierceovercut"));
  lines("");
  EXPECT_FALSE(paramdefined("prepierceleadlen"));
}

// Every one of the 50 fields is read from the block of its own name.
TEST_F(PostTest, LoadpostFillsEveryFieldFromItsOwnKey) {
  // Pairs each key with a pointer to its member, so one table both writes the file and checks the
  // result. A new field of posttype needs a row here and a higher count below.
  const std::vector<std::pair<std::string, std::string posttype::*>> fields = {
      {"lineprefix", &posttype::lineprefix},       {"rapidprefix", &posttype::rapidprefix},
      {"linesuffix", &posttype::linesuffix},       {"cwprefix", &posttype::cwprefix},
      {"ccwprefix", &posttype::ccwprefix},         {"cwsuffix", &posttype::cwsuffix},
      {"ccwsuffix", &posttype::ccwsuffix},         {"xprefix", &posttype::xprefix},
      {"yprefix", &posttype::yprefix},             {"iprefix", &posttype::iprefix},
      {"jprefix", &posttype::jprefix},             {"speedprefix", &posttype::speedprefix},
      {"speedvalprefix", &posttype::speedvalprefix}, {"insidecuton", &posttype::insidecuton},
      {"outsidecuton", &posttype::outsidecuton},   {"scrapcuton", &posttype::scrapcuton},
      {"insidecutoff", &posttype::insidecutoff},   {"outsidecutoff", &posttype::outsidecutoff},
      {"scrapcutoff", &posttype::scrapcutoff},     {"beforeleadin", &posttype::beforeleadin},
      {"afterleadin", &posttype::afterleadin},     {"beforeleadout", &posttype::beforeleadout},
      {"afterleadout", &posttype::afterleadout},   {"kerfright", &posttype::kerfright},
      {"kerfleft", &posttype::kerfleft},           {"kerfoff", &posttype::kerfoff},
      {"kerfvalprefix", &posttype::kerfvalprefix}, {"speednormal", &posttype::speednormal},
      {"speedlow", &posttype::speedlow},           {"incremental", &posttype::incremental},
      {"absolut", &posttype::absolut},             {"inch", &posttype::inch},
      {"metric", &posttype::metric},               {"thcenable", &posttype::thcenable},
      {"thcdisable", &posttype::thcdisable},       {"offset1on", &posttype::offset1on},
      {"offset1off", &posttype::offset1off},       {"offset2on", &posttype::offset2on},
      {"offset2off", &posttype::offset2off},       {"mark1on", &posttype::mark1on},
      {"mark1off", &posttype::mark1off},           {"mark2on", &posttype::mark2on},
      {"mark2off", &posttype::mark2off},           {"beginoffile", &posttype::beginoffile},
      {"endoffile", &posttype::endoffile},         {"retracton", &posttype::retracton},
      {"retractoff", &posttype::retractoff},       {"cutinit", &posttype::cutinit},
      {"mark1init", &posttype::mark1init},         {"mark2init", &posttype::mark2init},
  };
  // Stops the test if a row was lost or added without the count being changed, since a missing row
  // would simply go unchecked.
  ASSERT_EQ(fields.size(), 50u);
  std::string text = block("postname", "All keys") + block("leadfilename", "a.led") + block("tecfilename", "a.csv");
  // Each value contains its own key, so a field filled from another block fails: cwprefix must
  // read "value of cwprefix" and not "value of ccwprefix".
  for (const auto& [key, field] : fields) text += block(key, "value of " + key);
  loadtext(text);
  for (const auto& [key, field] : fields) {
    SCOPED_TRACE(key);
    EXPECT_EQ(post.*field, "value of " + key);
  }
  EXPECT_EQ(postname, "All keys");
  EXPECT_EQ(leadfilename, "a.led");
  EXPECT_EQ(tecfilename, "a.csv");
  EXPECT_EQ(w_.lines(WinMemo::IOmemo).Get(0), "<postname>");  // the lines stay in the buffer
}

TEST_F(PostTest, LoadpostReadsTheMachineSettings) {
  struct Case {
    const char* caption;
    std::string file;
    double ppleadlen, ppovercut, maxtraverse;
    bool onlinespeed, mvcm18;
  };
  // An absent pre-pierce key gives the default 15 or 3, but a block that is present and empty
  // gives 0. A comma counts as a decimal point, so "12,5" reads as 12.5. The switches compare the
  // untrimmed text with "1", so "1 " leaves them off, and a traverse that cannot be read as a
  // number becomes 0.
  const Case cases[] = {
      {"all absent", "", 15, 3, 0, false, false},
      {"comma decimal", block("prepierceleadlen", "12,5") + block("prepierceovercut", "2.5"), 12.5, 2.5, 0, false,
       false},
      {"present but empty", block("prepierceleadlen", "") + block("prepierceovercut", ""), 0, 0, 0, false, false},
      {"maxtraverse and switches", block("maxtraverse", "250") + block("onlinespeed", "1") + block("mvcm18", "1"), 15,
       3, 250, true, true},
      {"switches must be exactly 1", block("onlinespeed", "1 ") + block("mvcm18", "yes"), 15, 3, 0, false, false},
      {"a traverse that is no number", block("maxtraverse", "far"), 15, 3, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The cases run one after another on the same globals, so loadpost must also reset what an
    // earlier file set: after the traverse of 250 with both switches on, the next case expects 0
    // and both off.
    loadtext(c.file);
    EXPECT_DOUBLE_EQ(ppleadlen, c.ppleadlen);
    EXPECT_DOUBLE_EQ(ppovercut, c.ppovercut);
    EXPECT_DOUBLE_EQ(maxtraverselen, c.maxtraverse);
    EXPECT_EQ(onlinespeed, c.onlinespeed);
    EXPECT_EQ(mvcm18, c.mvcm18);
  }
}

TEST_F(PostTest, PrepierceDefaultsFollowTheUnitFactor) {
  const double saved = imperial;
  // With a factor of 25.4 the defaults become 381 and 76.2.
  imperial = 25.4;
  loadtext("");
  // Put back before the checks, because the fixture does not keep this global.
  imperial = saved;
  EXPECT_DOUBLE_EQ(ppleadlen, 15 * 25.4);
  EXPECT_DOUBLE_EQ(ppovercut, 3 * 25.4);
}

TEST_F(PostTest, MachinetypeMatchesTheExactDialectName) {
  const std::pair<const char*, nctype> named[] = {
      {"burnyessiinc", burnyessiinc}, {"nc500inc", nc500inc}, {"koikeinc", koikeinc},
      {"burnywadrinc", burnywadrinc}, {"steeltailor", steeltailor}, {"zinser920", zinser920},
      {"Komatsu", Komatsu},           {"wadrmark", wadrmark},   {"steeltailorII", steeltailorII},
      {"mvc", mvc},                   {"techserv", techserv},   {"wadrabs", wadrabs},
  };
  for (const auto& [name, type] : named) {
    SCOPED_TRACE(name);
    // Each name starts from the fallback type, so a type left by the row before cannot pass for a
    // match.
    machinetype = burnywadrinc;
    loadtext(block("machinetype", name));
    EXPECT_EQ(machinetype, type);
  }
  // Near misses in case or with a trailing blank, an empty name and an unknown one all fall back
  // to burnywadrinc. Starting from mvc shows that the fallback is really assigned and the old type
  // is not just kept.
  for (const char* other : {"komatsu", "Komatsu ", "MVC", "", "fanuc"}) {
    SCOPED_TRACE(other);
    machinetype = mvc;
    loadtext(block("machinetype", other));
    EXPECT_EQ(machinetype, burnywadrinc);
  }
}

TEST_F(PostTest, CaptionShowsThePostName) {
  loadtext(block("postname", "Plasma 1"));
  // The runs of 22 and 25 blanks are part of the title, so the comparison is exact.
  EXPECT_EQ(w_.title, "Kestrane" + std::string(22, ' ') + "Post: Plasma 1" + std::string(25, ' '));
}

TEST_F(PostTest, NamesAreCutTo255Characters) {
  // Longer than the limit by 45 characters, which must be dropped from the end of both names.
  const std::string longname(300, 'n');
  loadtext(block("postname", longname) + block("leadfilename", longname) + block("lineprefix", longname));
  EXPECT_EQ(postname, longname.substr(0, 255));
  EXPECT_EQ(leadfilename, longname.substr(0, 255));
  EXPECT_EQ(post.lineprefix, longname);  // post words have no limit
}

// Support files edited on Windows must read exactly as their LF form: a "\r" left in a value
// would keep the dialect from matching (issue 7).
TEST_F(PostTest, CrlfFileReadsLikeLfFile) {
  // Covers each way a value is used: a plain name, an exact match, two lines joined with "|", a
  // switch and a number.
  std::string text = block("postname", "P") + block("machinetype", "mvc") + block("beginoffile", "%\nO100") +
                     block("onlinespeed", "1") + block("maxtraverse", "120");
  std::string crlf;
  // Every "\n" becomes "\r\n" and all other characters are copied, so both forms hold the same
  // lines.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  loadtext(crlf);
  EXPECT_EQ(machinetype, mvc);
  EXPECT_EQ(postname, "P");
  EXPECT_EQ(post.beginoffile, "%|O100");
  EXPECT_TRUE(onlinespeed);
  EXPECT_DOUBLE_EQ(maxtraverselen, 120);
}

TEST_F(PostTest, MissingFileAsksToTerminateAndKeepsTheGlobals) {
  // Values that loadpost would replace if it went on after failing to open the file; an empty post
  // would give koikeinc's place to burnywadrinc and set the lead length to 15.
  postname = "before";
  machinetype = koikeinc;
  ppleadlen = 7;
  // No post was written in this test. The call only requests termination and returns, so the
  // caller carries on with the old settings.
  loadpost();
  EXPECT_TRUE(platform::Application->Terminated());
  EXPECT_EQ(postname, "before");
  EXPECT_EQ(machinetype, koikeinc);
  EXPECT_DOUBLE_EQ(ppleadlen, 7);
}

// The technology markers of the post file in `IOmemo`, as the technology editor lists them:
// every "<#" closes with ">" around a whole number that names a column of the technology table.
void expect_markers_within(int columns) {
  for (const std::string& s : window().lines(WinMemo::IOmemo).Items()) {
    // Continues two characters further on, past the "<#" just found, so several markers in one
    // line are all checked.
    for (auto at = s.find("<#"); at != std::string::npos; at = s.find("<#", at + 2)) {
      const auto close = s.find('>', at);
      // Leaves this helper at once, since the position is used below as the end of the number.
      ASSERT_NE(close, std::string::npos) << s;
      int n = -1;
      // Parses only what stands between "<#" and ">", and the parse must end exactly at the
      // bracket. "<#12>" gives 12, while "<#12a>" stops early and "<#>" has no digits, so both
      // fail.
      const auto [end, ec] = std::from_chars(s.data() + at + 2, s.data() + close, n);
      EXPECT_TRUE(ec == std::errc() && end == s.data() + close) << s;
      // Columns count from 0, so a table of 20 columns allows 0 to 19. The start value of -1 makes
      // a failed parse fail here too.
      EXPECT_TRUE(n >= 0 && n < columns) << s;
    }
  }
}

// The posts shipped beside the program: the default and one for each other dialect, each
// naming the dialect of its file and the support files that ship with it.
TEST_F(PostTest, ShippedPostsLoad) {
  const std::string program = platform::ProgramFolder();
  ASSERT_TRUE(platform::FileExists(program + postfile)) << "the support files are installed by the build";
  platform::TStringList tec;
  tec.LoadFromFile(program + "kestrane.csv");
  // The header has one separator fewer than columns: "a;b;c" has two and gives 3.
  const auto columns = static_cast<int>(std::count(tec.Get(0).begin(), tec.Get(0).end(), ';')) + 1;

  struct Shipped {
    std::string folder;
    nctype type;
  };
  // Each entry is a path below the program folder without its ".pst" ending; the empty one stands
  // for the default post, which lies there under the name loadpost uses.
  const std::vector<Shipped> posts = {
      {"", burnywadrinc},          {"posts/burnyessiinc", burnyessiinc}, {"posts/nc500inc", nc500inc},
      {"posts/koikeinc", koikeinc}, {"posts/steeltailor", steeltailor},  {"posts/zinser920", zinser920},
      {"posts/Komatsu", Komatsu},   {"posts/wadrmark", wadrmark},        {"posts/steeltailorII", steeltailorII},
      {"posts/mvc", mvc},           {"posts/techserv", techserv},        {"posts/wadrabs", wadrabs},
  };
  for (const Shipped& s : posts) {
    SCOPED_TRACE(s.folder.empty() ? std::string(postfile) : s.folder);
    if (s.folder.empty()) {
      // Read in place. TearDown deletes only from the scratch folder, so the shipped file stays.
      defaultpath = program;
    } else {
      platform::TStringList text;
      text.LoadFromFile(program + s.folder + ".pst");
      // loadpost looks for one fixed file name, so each dialect's post is copied under that name
      // first.
      text.SaveToFile(folder_ + postfile);
      defaultpath = folder_;
    }
    // Starts from a type other than the expected one, so the check fails if loadpost leaves
    // machinetype alone. For burnyessiinc itself that is burnywadrinc, for all others
    // burnyessiinc.
    machinetype = burnyessiinc == s.type ? burnywadrinc : burnyessiinc;
    loadpost();
    EXPECT_FALSE(platform::Application->Terminated());
    EXPECT_EQ(machinetype, s.type);
    EXPECT_FALSE(postname.empty());
    EXPECT_EQ(leadfilename, "kestrane.led");
    EXPECT_EQ(tecfilename, "kestrane.csv");
    // The support files are looked for beside the program, even when the post was read from the
    // scratch folder.
    EXPECT_TRUE(platform::FileExists(program + leadfilename));
    EXPECT_TRUE(platform::FileExists(program + tecfilename));
    EXPECT_GT(maxtraverselen, 0);
    EXPECT_DOUBLE_EQ(ppleadlen, 15);
    EXPECT_DOUBLE_EQ(ppovercut, 3);
    // Words that must have text in each shipped post. Other fields are not checked here, so a
    // dialect may leave them empty.
    for (const std::string* word : {&post.beginoffile, &post.endoffile, &post.metric, &post.incremental,
                                    &post.absolut, &post.outsidecuton, &post.outsidecutoff, &post.insidecuton,
                                    &post.insidecutoff, &post.mark1on})
      EXPECT_FALSE(word->empty());
    // Works on the post just loaded, whose lines loadpost leaves in IOmemo.
    expect_markers_within(columns);
  }
}

// The other support files a new installation needs: every hint block the window asks for, the
// technology table's column keys, the pre-pierce shape and the bounce-back cursor.
TEST(ShippedSupportFiles, HoldWhatTheProgramAsksFor) {
  const std::string program = platform::ProgramFolder();
  platform::TStringList hints;
  hints.LoadFromFile(program + "kestrane.hnt");
  for (int n = 0; n <= 100; ++n) {
    // These numbers need no block; of 0 to 100 that leaves 0 to 68 without 24, 58 and 67, and 100
    // itself. A hint added under a skipped number has to be taken out of this condition to be
    // checked.
    if (n == 24 || n == 58 || n == 67 || (n > 68 && n < 100)) continue;
    SCOPED_TRACE(n);
    // The closing bracket belongs to the key, so the search for 1 does not stop at "<10>".
    const std::string key = "<" + std::to_string(n) + ">";
    int at = 0;
    while (at < hints.Count() && hints.Get(at).find(key) == std::string::npos) ++at;
    // If the key is not found, the index equals the line count and this fails as well. It also
    // guards the two reads below.
    ASSERT_LT(at + 2, hints.Count()) << "no block with a title and a text";
    // A line starting with "<" here would be a closing mark or the next key, meaning the title or
    // the text is missing.
    EXPECT_NE(hints.Get(at + 1).substr(0, 1), "<");
    EXPECT_NE(hints.Get(at + 2).substr(0, 1), "<");
  }

  platform::TStringList tec;
  tec.LoadFromFile(program + "kestrane.csv");
  // Asks for at least two lines below the header.
  ASSERT_GE(tec.Count(), 3);
  EXPECT_EQ(tec.Get(0).substr(0, 27), "material;process;thickness;");

  // This test has no fixture, so it installs its own window before reading the drawing.
  LooseWindow w;
  ScopedWindow on(w);
  ASSERT_TRUE(read_drawing(program + "prepierce.dxf", false));
  ASSERT_NE(chainhead, nullptr);
  // The elements form a ring, so the walk ends on returning to the head; testing at the bottom
  // lets the head itself be checked.
  chainptr c = chainhead;
  do {
    EXPECT_GT(c->data.radius, 0);  // a round shape about the pierce point
    // Every centre lies at the origin, within rounding.
    EXPECT_NEAR(std::hypot(c->data.xc, c->data.yc), 0, 1e-9);
    c = c->next;
  } while (c != chainhead);
  // No TearDown clears the elements here, so they are freed before other tests use chainhead.
  dispose_chain(chainhead);

  EXPECT_TRUE(platform::FileExists(program + "Bounce.cur"));
}

}  // namespace
}  // namespace kestrane
