// The XML settings store: byte-exact files, save rules, recovery of damaged
// files and failed writes.
#include "CConfigMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/Durability.h"
#include "platform/testing/HostileXml.h"
#include "platform/testing/TempDeviceRoot.h"
#include "SaveReports.h"

namespace fs = std::filesystem;

namespace {

const char kDecl[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

class ConfigManTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(device_.Host("APP")); }
  void TearDown() override { platform::faults::Reset(); }
  std::string Host(const std::string& name) const { return device_.Host("APP/" + name); }
  std::string Read(const std::string& name) const { return device_.Read("APP/" + name); }
  void Write(const std::string& name, const std::string& bytes) const { device_.Put("APP/" + name, bytes); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(device_.Host("APP")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::testing::TempDeviceRoot device_{"cconfigman-"};
  const wchar_t* path_ = L"\\APP\\Config.xml";
};

TEST_F(ConfigManTest, MissingFileIsCreatedFromDefaults) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  EXPECT_EQ(Read("Config.xml"), std::string(kDecl) + "<config version=\"1.0\"/>\n\n");
  int v = 42;
  EXPECT_EQ(cm.GetInt("A", "b", v), 0);
  EXPECT_EQ(v, 42);
}

TEST_F(ConfigManTest, MissingFileWithoutCreateFlagFails) {
  CConfigMan cm;
  EXPECT_EQ(cm.Load(path_, 0), 0);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(cm.Load(path_, 1), 1);  // stayed unloaded, so a second Load works
}

// A settings file that cannot be read (a folder in its place) is left as
// it is and named once, however often the store tries it: its users get
// the defaults.
TEST_F(ConfigManTest, UnreadableFileIsNamedAndLeftAlone) {
  fs::create_directories(Host("Config.xml") + "/inside");
  platform::damaged::Clear();
  CConfigMan cm;
  EXPECT_EQ(cm.Load(path_, 1), 0);
  EXPECT_EQ(cm.Load(path_, 1), 0);
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, L"\\APP\\Config.xml");
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotReadDefaults) << "cannot be read, not damaged";
  EXPECT_TRUE(fs::is_directory(Host("Config.xml") + "/inside"));
  platform::damaged::Clear();
}

TEST_F(ConfigManTest, OnlyIntegerSettersSave) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  const std::string empty = Read("Config.xml");
  EXPECT_EQ(cm.SetDouble("A", "b", 1.5), 1);
  double d = 0;
  EXPECT_EQ(cm.GetDouble("A", "b", d), 1);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(Read("Config.xml"), empty);
  EXPECT_EQ(cm.SetInt("A", "c", 7), 1);
  EXPECT_EQ(Read("Config.xml"), std::string(kDecl) +
                                    "<config version=\"1.0\">\n"
                                    "\t<A>\n"
                                    "\t\t<b>1.500000000</b>\n"
                                    "\t\t<c>7</c>\n"
                                    "\t</A>\n"
                                    "</config>\n\n");
}

// The XML parser drops text made only of blanks between tags: such values
// still come back as they were set, after a save and a fresh load.
TEST_F(ConfigManTest, BlankValuesSurviveASave) {
  const char* values[] = {" ", "   ", "\t", " \r\n\t ", " x ", ""};
  {
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
      cm.SetString("S", ("k" + std::to_string(i)).c_str(), values[i]);
    }
    ASSERT_EQ(cm.Save(), 1);
  }
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 0), 1);
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    std::string v = "unset";
    EXPECT_EQ(cm.GetString("S", ("k" + std::to_string(i)).c_str(), v), 1) << i;
    EXPECT_EQ(v, values[i]) << i;
  }
  // Replacing a blank value with text leaves no CDATA behind.
  cm.SetString("S", "k0", "text");
  std::string v;
  cm.GetString("S", "k0", v);
  EXPECT_EQ(v, "text");
}

TEST_F(ConfigManTest, ValueFormatsAndEntities) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  cm.SetBool("S", "bool", 5);
  cm.SetFloat("S", "float", 0.1f);
  cm.SetDouble("S", "double", -2.0 / 3.0);
  cm.SetString("S", "text", "a<b&c>\"'");
  cm.SetString("S", "empty", "");
  cm.SetInt("T", "int", -2147483647 - 1);
  cm.SetInt64("T", "int64", -9000000000LL);
  EXPECT_EQ(Read("Config.xml"), std::string(kDecl) +
                                    "<config version=\"1.0\">\n"
                                    "\t<S>\n"
                                    "\t\t<bool>5</bool>\n"
                                    "\t\t<float>0.100000</float>\n"
                                    "\t\t<double>-0.666666667</double>\n"
                                    "\t\t<text>a&lt;b&amp;c&gt;&quot;&apos;</text>\n"
                                    "\t\t<empty/>\n"
                                    "\t</S>\n"
                                    "\t<T>\n"
                                    "\t\t<int>-2147483648</int>\n"
                                    "\t\t<int64>-9000000000</int64>\n"
                                    "\t</T>\n"
                                    "</config>\n\n");

  // Read back through a fresh store: entities decoded, numbers intact.
  CConfigMan again;
  ASSERT_EQ(again.Load(path_, 1), 1);
  std::string text;
  EXPECT_EQ(again.GetString("S", "text", text), 1);
  EXPECT_EQ(text, "a<b&c>\"'");
  EXPECT_EQ(again.GetString("S", "empty", text), 1);
  EXPECT_EQ(text, "");
  int b = 0;
  EXPECT_EQ(again.GetBool("S", "bool", b), 1);
  EXPECT_EQ(b, 5);  // not reduced to 0/1
  float f = 0;
  EXPECT_EQ(again.GetFloat("S", "float", f), 1);
  EXPECT_EQ(f, 0.1f);
  int64_t big = 0;
  EXPECT_EQ(again.GetInt64("T", "int64", big), 1);
  EXPECT_EQ(big, -9000000000LL);
}

TEST_F(ConfigManTest, ReplacedKeyKeepsItsPlaceAndSaveDropsDeclaration) {
  Write("Config.xml",
        "<?xml version=\"1.0\"?>\r\n<!-- settings -->\r\n<config version=\"1.0\">\r\n"
        "  <S><x>1</x><y>2</y><z>3</z><y>second y</y></S>\r\n</config>\r\n");
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  int y = 0;
  EXPECT_EQ(cm.GetInt("S", "y", y), 1);
  EXPECT_EQ(y, 2);  // the first of equal names
  EXPECT_EQ(cm.SetInt("S", "y", 20), 1);
  EXPECT_EQ(Read("Config.xml"),
            "<config version=\"1.0\">\n"
            "\t<S>\n"
            "\t\t<x>1</x>\n"
            "\t\t<y>20</y>\n"
            "\t\t<z>3</z>\n"
            "\t\t<y>second y</y>\n"
            "\t</S>\n"
            "</config>\n\n");
}

TEST_F(ConfigManTest, GetterConversions) {
  Write("Config.xml",
        "<config><S><lead> -12abc</lead><none>abc</none><sci>3.25e2xyz</sci><big>99999999999</big>"
        "<bare/><long>0123456789</long></S></config>");
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  const struct {
    const char* key;
    int asInt;
    double asDouble;
  } cases[] = {
      {"lead", -12, -12.0}, {"none", 0, 0.0},
      {"sci", 3, 325.0},    {"big", 2147483647, 99999999999.0},
      {"bare", 0, 0.0},     {"long", 123456789, 123456789.0},
  };
  for (const auto& c : cases) {
    int i = -1;
    double d = -1;
    EXPECT_EQ(cm.GetInt("S", c.key, i), 1) << c.key;
    EXPECT_EQ(i, c.asInt) << c.key;
    EXPECT_EQ(cm.GetDouble("S", c.key, d), 1) << c.key;
    EXPECT_EQ(d, c.asDouble) << c.key;
  }
  char small[5] = "####";
  EXPECT_EQ(cm.GetString("S", "long", small), 1);
  EXPECT_STREQ(small, "0123");  // cut to the buffer, terminated
  char untouched[4] = "abc";
  EXPECT_EQ(cm.GetString("S", "missing", untouched), 0);
  EXPECT_EQ(cm.GetString("Missing", "long", untouched), 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(ConfigManTest, SecondLoadKeepsFirstDocumentAndPath) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  cm.SetString("S", "k", "v");
  EXPECT_EQ(cm.Load(L"\\APP\\Other.xml", 1), 1);
  EXPECT_EQ(cm.Save(), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"Config.xml"});
  std::string v;
  EXPECT_EQ(cm.GetString("S", "k", v), 1);
  cm.Release();
  EXPECT_EQ(cm.GetString("S", "k", v), 0);
  EXPECT_EQ(cm.Save(), 0);
  EXPECT_EQ(cm.Load(L"\\APP\\Other.xml", 1), 1);
}

TEST_F(ConfigManTest, DamagedFileIsKeptUnderDatedName) {
  const std::vector<std::string> damaged = {
      "<config version=\"1.0\">\n\t<A>\n\t\t<b>1</b>\n",  // cut short
      std::string("\x00\x01\xFF\xFE<config>", 10),        // binary
      "<other>no config root</other>",                    // parses, wrong root
  };
  for (const std::string& bytes : damaged) {
    Write("Config.xml", bytes);
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    EXPECT_EQ(Read("Config.xml"), std::string(kDecl) + "<config version=\"1.0\"/>\n\n");
    std::vector<std::string> names = Files();
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "Config.xml" ? names[1] : names[0];
    EXPECT_EQ(kept.rfind("Config", 0), 0u) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 4), ".xml");
    EXPECT_EQ(Read(kept), bytes);
    fs::remove(Host(kept));
  }
}

std::string Nested(int levels) {
  std::string s = "<config version=\"1.0\"><S>";
  for (int i = 0; i < levels; ++i) s += "<k>";
  s += "1";
  for (int i = 0; i < levels; ++i) s += "</k>";
  return s + "</S></config>\n";
}

// Files beyond the limits are damaged like unparsable ones: kept aside,
// reported, and the settings file back to its default few bytes.  The
// parser recursing 100 000 levels would overflow the stack.
TEST_F(ConfigManTest, FilesTooDeepOrTooLargeAreSetAsideAndReported) {
  const struct {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"100 000 levels", Nested(100000)},
      {"20 000 levels", Nested(20000)},
      {"one level too deep", Nested(CConfigMan::kMaxDepth - 1)},
      {"one byte too large",
       "<config><S><k>" + std::string(CConfigMan::kMaxFileBytes - 31, 'x') + "</k></S></config>\n"},
      // Levels hidden from a count that does not read as the parser does.
      {"300 000 levels behind a quote in a tag name", platform::testing::QuoteInNameNesting("config", "k", 300000)},
      {"120 000 levels behind a DOCTYPE subset of end tags",
       platform::testing::DoctypeSubsetNesting("config", "k", 120000)},
  };
  ASSERT_EQ(cases[3].bytes.size(), CConfigMan::kMaxFileBytes + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    platform::damaged::Clear();
    Write("Config.xml", c.bytes);
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    EXPECT_EQ(Read("Config.xml"), std::string(kDecl) + "<config version=\"1.0\"/>\n\n");
    std::vector<std::string> names = Files();
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "Config.xml" ? names[1] : names[0];
    EXPECT_EQ(Read(kept), c.bytes);
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, path_);
    EXPECT_EQ(reports[0].action, platform::damaged::Action::KeptDefaults);
    EXPECT_EQ(reports[0].keptAs, L"\\APP\\" + std::wstring(kept.begin(), kept.end()));
    fs::remove(Host(kept));
  }
  // Just within each limit the file is read.
  const std::string full = "<config><S><k>" + std::string(CConfigMan::kMaxFileBytes - 32, 'x') + "</k></S></config>\n";
  ASSERT_EQ(full.size(), CConfigMan::kMaxFileBytes);
  for (const std::string& within : {Nested(CConfigMan::kMaxDepth - 2), full}) {
    platform::damaged::Clear();
    Write("Config.xml", within);
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"Config.xml"});
    EXPECT_TRUE(platform::damaged::Take().empty());
    std::string value;
    if (within == full) {
      EXPECT_EQ(cm.GetString("S", "k", value) ? value.size() : 0, CConfigMan::kMaxFileBytes - 32);
    }
  }
}

// A save never writes what Load refuses.  A settings file of just under
// the limit whose foreign notes grow on saving (an apostrophe is written
// "&apos;"): what no getter or setter touched goes, the largest first,
// inside a key read too; the file fits, reads back with every setting in
// use, and the store reports it.  When the settings in use alone do not
// fit, the save fails and the file stays.
TEST_F(ConfigManTest, SaveNearTheLimitLeavesOutWhatIsLeastNeeded) {
  const std::string quotes(40000, '\'');  // 240 000 bytes once saved
  std::string file = "<config version=\"1.0\">\n\t<Sys>\n\t\t<Volume>5<note>" + quotes +
                     "</note></Volume>\n\t\t<Old>" + quotes + "</Old>\n\t</Sys>\n\t<Other>\n\t\t<x>1</x>\n\t</Other>\n";
  const std::string note = "\t<Notes>\n\t\t<n>" + std::string(200, '.') + "</n>\n\t</Notes>\n";
  const std::string end = "</config>\n";
  while (file.size() + note.size() + end.size() <= CConfigMan::kMaxFileBytes) file += note;
  file += end;
  ASSERT_GT(file.size(), CConfigMan::kMaxFileBytes - note.size());
  Write("Config.xml", file);

  platform::damaged::Clear();
  {
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    int volume = 0;
    ASSERT_EQ(cm.GetInt("Sys", "Volume", volume), 1);
    EXPECT_EQ(cm.SetInt("Sys", "Brightness", 3), 1);
  }
  const std::string saved = Read("Config.xml");
  EXPECT_LE(saved.size(), CConfigMan::kMaxFileBytes);
  const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, path_);
  EXPECT_EQ(reports[0].action, platform::damaged::Action::Trimmed);

  CConfigMan back;
  ASSERT_EQ(back.Load(path_, 1), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Config.xml", "SaveReports.txt"})) << "read back, not set aside";
  EXPECT_TRUE(platform::damaged::Take().empty());
  int v = 0;
  EXPECT_EQ(back.GetInt("Sys", "Volume", v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(back.GetInt("Sys", "Brightness", v), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(back.GetInt("Other", "x", v), 1) << "small and untouched, yet not needed to go";
  EXPECT_EQ(saved.find("<note>"), std::string::npos) << "nested in a key read: the largest";
  EXPECT_EQ(saved.find("<Old>"), std::string::npos) << "untouched: the next largest";
  EXPECT_NE(saved.find("<Notes>"), std::string::npos);

  // Settings in use larger than the limit: refused, the file as it was,
  // and told.
  EXPECT_EQ(back.SetString("Sys", "Huge", std::string(CConfigMan::kMaxFileBytes, 'h').c_str()), 1);
  EXPECT_EQ(back.Save(), 0);
  EXPECT_EQ(Read("Config.xml"), saved);
  const std::vector<platform::damaged::Report> refused = platform::damaged::Take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].action, platform::damaged::Action::NotSaved);
  platform::damaged::Clear();
}

// A save that cannot be made small enough changes nothing in memory: the
// entries it would have left out are still there for the next save that
// fits.  The settings file whose last position holds 180 000 apostrophes
// (181 kB, over 1 MiB once saved as "&apos;") is refused while that value
// is read, and the next save, with a new position, keeps the three
// coordinate references no one has read yet.
TEST_F(ConfigManTest, RefusedSaveLeavesTheDocumentWhole) {
  std::string file = "<config version=\"1.0\">\n\t<GPSSection>\n\t\t<LastPosX>" + std::string(180000, '\'') +
                     "</LastPosX>\n\t</GPSSection>\n";
  for (int base = 1; base <= 3; ++base)
    file += "\t<Cordinate_Base" + std::to_string(base) + ">\n\t\t<Type>1</Type>\n\t\t<LongAxle>6378137.000000000" +
            "</LongAxle>\n\t</Cordinate_Base" + std::to_string(base) + ">\n";
  file += "</config>\n";
  ASSERT_GT(file.size(), 180000u);
  Write("Config.xml", file);
  platform::damaged::Clear();

  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  std::string x;
  ASSERT_EQ(cm.GetString("GPSSection", "LastPosX", x), 1);
  EXPECT_EQ(cm.Save(), 0);
  EXPECT_EQ(cm.SetInt("Unit", "Altitudes", 1), 0) << "a saving setter is refused alike";
  EXPECT_EQ(Read("Config.xml"), file);
  std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u) << "told once";
  EXPECT_EQ(reports[0].path, path_);
  EXPECT_EQ(reports[0].action, platform::damaged::Action::NotSaved);

  ASSERT_EQ(cm.SetDouble("GPSSection", "LastPosX", 47.15), 1);
  EXPECT_EQ(cm.Save(), 1);
  EXPECT_TRUE(platform::damaged::Take().empty()) << "nothing left out";
  const std::string saved = Read("Config.xml");
  for (int base = 1; base <= 3; ++base)
    EXPECT_NE(saved.find("<Cordinate_Base" + std::to_string(base) + ">\n\t\t<Type>1</Type>"), std::string::npos)
        << base;
  EXPECT_NE(saved.find("<LastPosX>47.150000000</LastPosX>"), std::string::npos);
  EXPECT_NE(saved.find("<Altitudes>1</Altitudes>"), std::string::npos);
  EXPECT_EQ(Files(), std::vector<std::string>{"Config.xml"}) << "the refusal no longer holds: not for the next start";
  platform::damaged::Clear();
}

// The program's own keys (SetOwnKeys) never go, read this run or not:
// when the excess is thousands of small foreign sections, those go (as few
// as needed) and the coordinate references not read yet, each larger than
// any foreign section, stay.  The trim is reported and noted for the next
// start-up.
TEST_F(ConfigManTest, UnreadOwnKeysOutliveForeignEntries) {
  std::string file = "<config version=\"1.0\">\n\t<Unit>\n\t\t<Altitudes>0</Altitudes>\n\t</Unit>\n";
  for (int base = 1; base <= 3; ++base) {
    const std::string name = "Cordinate_Base" + std::to_string(base);
    file += "\t<" + name + ">\n";
    for (const char* key : {"Type", "LongAxle", "FlatRate", "CentralMeridian", "ScaleFactor", "East"})
      file += "\t\t<" + std::string(key) + ">" + std::to_string(base) + ".000000000</" + key + ">\n";
    file += "\t\t<Remark>" + std::string(40, 'r') + "</Remark>\n";  // foreign, inside an own section
    file += "\t</" + name + ">\n";
  }
  const std::string end = "</config>\n";
  int foreign = 0;
  for (;; ++foreign) {
    const std::string section = "\t<Plugin" + std::to_string(foreign) + ">\n\t\t<on>1</on>\n\t</Plugin" +
                                std::to_string(foreign) + ">\n";
    if (file.size() + section.size() + end.size() > CConfigMan::kMaxFileBytes) break;
    file += section;
  }
  file += end;
  ASSERT_GT(foreign, 10000);
  Write("Config.xml", file);
  platform::damaged::Clear();

  CConfigMan cm;
  cm.SetOwnKeys({{"Unit", "Altitudes"}, {"Unit", "Area"}, {"Cordinate_Base%d", "Type"}, {"Cordinate_Base%d", "LongAxle"},
                 {"Cordinate_Base%d", "FlatRate"}, {"Cordinate_Base%d", "CentralMeridian"},
                 {"Cordinate_Base%d", "ScaleFactor"}, {"Cordinate_Base%d", "East"}});
  ASSERT_EQ(cm.Load(path_, 1), 1);
  ASSERT_EQ(cm.SetString("Unit", "Label", std::string(1000, 'l').c_str()), 1);
  EXPECT_EQ(cm.SetInt("Unit", "Area", 4), 1);
  const std::string saved = Read("Config.xml");
  EXPECT_LE(saved.size(), CConfigMan::kMaxFileBytes);
  for (int base = 1; base <= 3; ++base) {
    const std::string name = "Cordinate_Base" + std::to_string(base);
    for (const char* key : {"Type", "LongAxle", "FlatRate", "CentralMeridian", "ScaleFactor", "East"})
      EXPECT_NE(saved.find("<" + std::string(key) + ">" + std::to_string(base) + ".000000000</"), std::string::npos)
          << name << " " << key;
  }
  EXPECT_NE(saved.find("<Area>4</Area>"), std::string::npos);
  // Foreign entries went, the largest first (the remarks), then only as
  // many sections as the new key needed.
  EXPECT_EQ(saved.find("<Remark>"), std::string::npos);
  size_t kept = 0;
  for (size_t at = saved.find("<Plugin"); at != std::string::npos; at = saved.find("<Plugin", at + 1)) ++kept;
  EXPECT_GT(kept, static_cast<size_t>(foreign) - 40);
  EXPECT_LT(kept, static_cast<size_t>(foreign));
  const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].action, platform::damaged::Action::Trimmed);
  EXPECT_EQ(Read("SaveReports.txt"), std::to_string(static_cast<int>(platform::damaged::Action::Trimmed)) +
                                         " \\APP\\Config.xml\n");
  platform::damaged::Clear();
}

// Whatever a foreign file nests inside a key is saved on the key's line: a
// save never grows the file by indentation, however deep the nesting.
TEST_F(ConfigManTest, SaveKeepsNestingBelowAKeyOnOneLine) {
  const std::string nested = Nested(CConfigMan::kMaxDepth - 2);
  Write("Config.xml", nested);
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  ASSERT_EQ(cm.SetInt("S", "n", 5), 1);
  std::string keys = nested.substr(nested.find("<k>"));
  keys = keys.substr(0, keys.find("</S>"));
  EXPECT_EQ(Read("Config.xml"), "<config version=\"1.0\">\n\t<S>\n\t\t" + keys + "\n\t\t<n>5</n>\n\t</S>\n</config>\n\n");
}

TEST_F(ConfigManTest, EmptyFileIsReplacedWithoutCopy) {
  Write("Config.xml", "");
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"Config.xml"});
  EXPECT_EQ(Read("Config.xml"), std::string(kDecl) + "<config version=\"1.0\"/>\n\n");
}

TEST_F(ConfigManTest, DamagedFileIsNotOverwrittenWhenItCannotBeMovedAside) {
  const std::string bytes = "<config><A>";
  Write("Config.xml", bytes);
  // Occupy every dated name the next seconds could give.
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  FILETIME ft;
  SystemTimeToFileTime(&now, &ft);
  ULARGE_INTEGER t;
  t.u.LowPart = ft.dwLowDateTime;
  t.u.HighPart = ft.dwHighDateTime;
  for (int s = 0; s < 30; ++s) {
    ULARGE_INTEGER u = t;
    u.QuadPart += static_cast<uint64_t>(s) * 10000000ULL;
    FILETIME f = {u.u.LowPart, u.u.HighPart};
    SYSTEMTIME st;
    FileTimeToSystemTime(&f, &st);
    for (char sep : {':', '-'}) {
      char name[64];
      std::snprintf(name, sizeof(name), "Config%d-%d-%d-%d%c%d%c%d.xml", st.wYear, st.wMonth, st.wDay,
                    st.wHour, sep, st.wMinute, sep, st.wSecond);
      Write(name, "occupied");
    }
  }
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  EXPECT_EQ(cm.SetInt("A", "b", 1), 0);  // refused: the damaged file stays
  EXPECT_EQ(cm.Save(), 0);
  EXPECT_EQ(Read("Config.xml"), bytes);
  int v = 0;
  EXPECT_EQ(cm.GetInt("A", "b", v), 1);  // the value is still held in memory
  EXPECT_EQ(v, 1);
}

// A save that fails in the write, in the sync of the new copy or on a file
// without its write bit leaves the old file whole and is reported (told
// now, and noted for the next start-up); a save that succeeds is a durable
// replacement (new copy synced, renamed, folder synced) and takes the
// failure back out of the note.
TEST_F(ConfigManTest, FailedSaveLeavesOldFileAndIsReported) {
  const std::string noted = std::to_string(static_cast<int>(platform::damaged::Action::NotWritten)) +
                            " \\APP\\Config.xml\n";
  for (const char* fault : {"write", "sync", "read-only"}) {
    SCOPED_TRACE(fault);
    fs::remove(Host("Config.xml"));
    platform::damaged::Clear();
    CConfigMan cm;
    ASSERT_EQ(cm.Load(path_, 1), 1);
    ASSERT_EQ(cm.SetInt("A", "a", 1), 1);
    const std::string before = Read("Config.xml");
    const std::string kind = fault;
    auto arm = [&] {
      platform::faults::Reset();
      if (kind == "write")
        platform::faults::FailNthWrite(1);
      else if (kind == "sync")
        platform::faults::FailNthSync(1);
      else
        fs::permissions(Host("Config.xml"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    arm();
    EXPECT_EQ(cm.SetInt("A", "b", 2), 0);
    EXPECT_EQ(Read("Config.xml"), before);
    EXPECT_EQ(Read("SaveReports.txt"), noted);
    std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, path_);
    EXPECT_EQ(reports[0].action, platform::damaged::Action::NotWritten);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Config.xml", "SaveReports.txt"}));  // no temporary left
    arm();
    EXPECT_EQ(cm.Save(), 0) << "the same failure again";
    EXPECT_TRUE(platform::damaged::Take().empty()) << "told once while it lasts";
    platform::faults::Reset();
    fs::permissions(Host("Config.xml"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(cm.Save(), 1);  // the next save writes both
    EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\APP\\Config.xml"));
    EXPECT_EQ(Files(), std::vector<std::string>{"Config.xml"}) << "the failure no longer holds";
    CConfigMan again;
    ASSERT_EQ(again.Load(path_, 0), 1);
    int b = 0;
    EXPECT_EQ(again.GetInt("A", "b", b), 1);
    EXPECT_EQ(b, 2);
    // Failing again after a good save is news again.
    platform::faults::FailNthWrite(1);
    EXPECT_EQ(cm.SetInt("A", "b", 3), 0);
    reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].action, platform::damaged::Action::NotWritten);
    platform::faults::Reset();
    EXPECT_EQ(cm.Save(), 1);
  }
  platform::damaged::Clear();
}

// A trimming save whose write fails leaves memory whole: what the trim
// took out (an untouched key of 180 000 apostrophes, over 1 MiB once saved)
// is still there to read and to save later.
TEST_F(ConfigManTest, FailedTrimmingWriteKeepsWhatItWouldHaveLeftOut) {
  const std::string old(180000, '\'');
  Write("Config.xml", "<config version=\"1.0\">\n\t<Sys>\n\t\t<Old>" + old + "</Old>\n\t</Sys>\n</config>\n");
  platform::damaged::Clear();
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  platform::faults::FailNthWrite(1);
  EXPECT_EQ(cm.SetInt("Unit", "Area", 1), 0);
  std::string value;
  EXPECT_EQ(cm.GetString("Sys", "Old", value), 1);
  EXPECT_EQ(value, old);
  platform::faults::Reset();
  platform::damaged::Clear();
}

// Saving what the file already holds writes and syncs nothing; a changed
// value, or a file altered on disk since, is replaced durably.
TEST_F(ConfigManTest, SaveOfUnchangedSettingsLeavesTheFileAlone) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  ASSERT_EQ(cm.SetInt("A", "a", 1), 1);
  platform::faults::Reset();
  EXPECT_EQ(cm.SetInt("A", "a", 1), 1);
  EXPECT_EQ(cm.Save(), 1);
  EXPECT_TRUE(platform::faults::Journal().empty()) << platform::testing::DescribeJournal(platform::faults::Journal());

  EXPECT_EQ(cm.SetInt("A", "a", 2), 1);
  EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\APP\\Config.xml"));
  const std::string saved = Read("Config.xml");

  Write("Config.xml", "<config/>");
  platform::faults::Reset();
  EXPECT_EQ(cm.Save(), 1);
  EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\APP\\Config.xml"));
  EXPECT_EQ(Read("Config.xml"), saved);
}

TEST_F(ConfigManTest, PathThatCannotBeKeptIsRefused) {
  CConfigMan cm;
  EXPECT_EQ(cm.Load(L"\\APP\\\U0001F600.xml", 1), 0);  // no code page 936 spelling
  EXPECT_EQ(cm.Load((L"\\APP\\" + std::wstring(300, L'a') + L".xml").c_str(), 1), 0);
  EXPECT_EQ(cm.Load(nullptr, 1), 0);
  EXPECT_TRUE(Files().empty());
}

TEST_F(ConfigManTest, ConcurrentReadersAndWriters) {
  CConfigMan cm;
  ASSERT_EQ(cm.Load(path_, 1), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cm, t] {
      const std::string key = "k" + std::to_string(t);
      for (int i = 0; i < 50; ++i) {
        cm.SetDouble("D", key.c_str(), i);
        double d = -1;
        EXPECT_EQ(cm.GetDouble("D", key.c_str(), d), 1);
        EXPECT_EQ(d, i);
        if (i % 10 == 0) cm.SetInt("I", key.c_str(), i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  CConfigMan again;
  ASSERT_EQ(again.Load(path_, 0), 1);
  for (int t = 0; t < 4; ++t) {
    int v = -1;
    EXPECT_EQ(again.GetInt("I", ("k" + std::to_string(t)).c_str(), v), 1);
    EXPECT_EQ(v, 40);
  }
}

}  // namespace
