// Names of no declared encoding: a table of Latin-1 (Windows-1252), GBK and
// Big5 names read alone and in a file of their neighbours, against the
// expected text, and against uchardet taken on its own.
#include "platform/UndeclaredText.h"

#include <gtest/gtest.h>
#include <uchardet/uchardet.h>

#include <iconv.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

enum Script { kLatin1, kGbk, kBig5 };

struct Name {
  Script script;
  std::string bytes;
  std::string text;  // UTF-8
  // False for a short Big5 name whose characters are hanzi in code page 936
  // too, and for a GBK name whose kana Big5's common hanzi give as well
  // (さくら, a hiragana word opening a name as in 日月潭): alone either
  // reading may be taken.
  bool readsAlone = true;
};

const std::vector<Name>& Names() {
  static const std::vector<Name> names = {
      {kLatin1, "[Caf\xE9]", "[Café]"},
      {kLatin1, "Caf\xE9_2", "Café_2"},
      {kLatin1, "Parcours cr\xE9\xE9", "Parcours créé"},
      {kLatin1, "K\xF6ln", "Köln"},
      {kLatin1, "Z\xFCrich See", "Zürich See"},
      {kLatin1, "Gr\xF6\xDF" "e Runde", "Größe Runde"},
      {kLatin1, "Esta\xE7\xE3o", "Estação"},
      {kLatin1, "A\xF1\xF3n", "Añón"},
      {kLatin1, "Stra\xDF" "e \xFC" "ber Gr\xF6\xDF" "e", "Straße über Größe"},
      {kLatin1, "\xE9l\xE8ve", "élève"},
      {kLatin1, "Joe\x92s H\xFCtte", "Joe’s Hütte"},
      {kLatin1, "Caf\xE9 \xE0 Paris", "Café à Paris"},
      {kLatin1, "\xC5lesund", "Ålesund"},
      {kLatin1, "S\xE3o Paulo", "São Paulo"},
      {kLatin1, "M\xE1laga", "Málaga"},
      {kLatin1, "W\xF6rthersee", "Wörthersee"},
      {kLatin1, "Ch\xE2teauneuf", "Châteauneuf"},
      {kLatin1, "Gie\xDF" "en", "Gießen"},
      {kLatin1, "Fu\xDFweg", "Fußweg"},
      {kLatin1, "Cr\xEAt de la Neige", "Crêt de la Neige"},
      {kLatin1, "\xCEle-de-France", "Île-de-France"},
      {kLatin1, "\xC6r\xF8sk\xF8" "bing", "Ærøskøbing"},
      {kLatin1, "Pe\xF1" "a Ubi\xF1" "a", "Peña Ubiña"},
      {kLatin1, "D\xFCsseldorf Hbf", "Düsseldorf Hbf"},
      {kLatin1, "\xD6tztal", "Ötztal"},
      {kLatin1, "cr\xE9\xE9" "e", "créée"},
      {kLatin1, "\xD6l", "Öl"},
      {kLatin1, "\xC5l", "Ål"},
      {kLatin1, "\xD8y", "Øy"},
      {kLatin1, "\xC7" "a va", "Ça va"},
      {kLatin1, "\xAB" "Caf\xE9\xBB", "«Café»"},
      {kLatin1, "\xBB" "Caf\xE9\xAB", "»Café«"},
      {kLatin1, "\xDE\xF3r", "Þór"},
      {kLatin1, "\xD3\xF0inn", "Óðinn"},
      {kLatin1, "\xC9TANG", "ÉTANG"},
      {kLatin1, "M\xDCNCHEN", "MÜNCHEN"},
      {kGbk, "\x87\xF8\xEBH\x99" "C\x88\xF6", "國際機場"},
      {kGbk, "\xC8" "f\xC0\xEF\xE9L\xB3\xC7", "萬里長城"},
      {kGbk, "\xC8" "A\xD5Z", "華語"},
      {kGbk, "\xCC\xEC\xC9\xBD ridge", "天山 ridge"},
      {kGbk, "\xC9\xEE\xDB\xDA\xCD\xE5\xB9\xAB\xD4\xB0", "深圳湾公园"},
      {kGbk, "\xC5_\xB1\xB1", "臺北"},
      {kGbk, "\xB4\xF3\x8D{\xB9\xC8", "大峽谷"},
      {kGbk, "\xE6\x82\xBB\xF9", "鎮基"},
      {kGbk, "\x88\xD2 2", "堃 2"},
      {kGbk, "\xB5\xE3", "点"},
      {kGbk, "A\xB5\xE3", "A点"},
      {kGbk, "\xB1\xB1\xBE\xA9\xCE\xF7\xD5\xBE", "北京西站"},
      {kGbk, "\xFCS\xC9\xBD", "黃山"},
      {kGbk, "\xE9L\xBD\xAD\xC8\xFD\x8D{", "長江三峽"},
      {kGbk, "\xCE\xF7\xBA\xFE\xCA\xAE\xBE\xB0", "西湖十景"},
      {kGbk, "\xCF\xE3\xB8\xDB\x8Du", "香港島"},
      {kGbk, "\xB9\xCA\x8Cm\xB2\xA9\xCE\xEF\xD4\xBA", "故宮博物院"},
      {kGbk, "\xC9\xCF\xBA\xA3", "上海"},
      {kGbk, "G318\xB9\xFA\xB5\xC0", "G318国道"},
      {kGbk, "\xCC\xA9\xC9\xBD-\xC4\xCF\xCC\xEC\xC3\xC5", "泰山-南天门"},
      {kGbk, "\xF8P\xBB\xCB\xB9\xC5\xB3\xC7", "鳳凰古城"},
      {kGbk, "\x8F\x88\xBC\xD2\xBD\xE7", "張家界"},
      {kGbk, "\xCD\xBD\xB2\xBD\xC2\xB7\xCF\xDF" "1", "徒步路线1"},
      {kGbk, "\xFD\x88\xBC\xB9\xCC\xDD\xCC\xEF", "龍脊梯田"},
      {kGbk, "\xB9\xC4\xC0\xCB\x8EZ", "鼓浪嶼"},
      {kGbk, "\xE9" "F\xBB\xF9", "镕基"},
      {kGbk, "A\xF1\xF3", "A耋"},
      {kGbk, "MTB\xC6\xEF\xD0\xD0", "MTB骑行"},
      {kGbk, "CBD\xD6\xD0\xD0\xC4", "CBD中心"},
      {kGbk, "ATM\xD2\xF8\xD0\xD0", "ATM银行"},
      {kGbk, "\xC8" "A\xD5ZKTV", "華語KTV"},
      {kGbk, "\xC3\xA8\xA4\xCE\xBF\xA7\xB7\xC8", "猫の咖啡"},
      {kGbk, "\xC9\xAD\xA4\xCE\xBC\xD2", "森の家"},
      {kGbk, "\xA6\xC1\xD5\xBE", "α站"},
      {kGbk, "VIP\xC7\xF8", "VIP区"},
      {kGbk, "KTV\xCC\xFC", "KTV厅"},
      {kGbk, "AB\xC7\xF8", "AB区"},
      {kGbk, "\xB1\xB1\xBE\xA9\xA5\xE9\xA9`\xA5\xE1\xA5\xF3", "北京ラーメン"},
      {kGbk, "\xA5\xAB\xA5\xD5\xA5\xA7\xD6\xD0\xD0\xC4", "カフェ中心"},
      {kGbk, "\xB6\xAB\xBE\xA9\xA5\xBF\xA5\xEF\xA9`", "东京タワー"},
      {kGbk, "Caf\xA8\xA6\xBF\xA7\xB7\xC8", "Café咖啡"},
      {kGbk, "\xA4\xB5\xA4\xAF\xA4\xE9\xB9\xAB\xD4\xB0", "さくら公园", false},
      {kGbk, "\xD0\xA1\xA4\xB5\xA4\xCA\xBC\xD2", "小さな家"},
      {kGbk, "\xBB\xA8\xA4\xDF\xA4\xBA\xA4\xAD", "花みずき", false},
      {kGbk, "\xB1\xB1\xBE\xA9\xA5\xE9\xA9`\xA5\xE1\xA5\xF3\xB5\xEA", "北京ラーメン店"},
      {kGbk, "\xA5\xE9\xA9`\xA5\xE1\xA5\xF3", "ラーメン", false},
      {kGbk, "\xA4\xB5\xA4\xAF\xA4\xE9", "さくら", false},
      {kGbk, "\xB1\xB1\xBE\xA9 \xA5\xE9\xA9`\xA5\xE1\xA5\xF3", "北京 ラーメン"},
      {kGbk, "\xB1\xB1\xBE\xA9\xA1\xA1\xA5\xDB\xA5\xC6\xA5\xEB", "北京　ホテル"},
      {kGbk, "\xB1\xB1\xBE\xA9\xA1\xA4\xA5\xDB\xA5\xC6\xA5\xEB", "北京·ホテル"},
      // UTF-8 by chance (GZվ): alone it may read so.
      {kGbk, "GZ\xD5\xBE", "GZ站", false},
      {kBig5, "\xB0\xEA\xBB\xDA\xBE\xF7\xB3\xF5", "國際機場", false},
      {kBig5, "\xB8U\xA8\xBD\xAA\xF8\xAB\xB0", "萬里長城"},
      {kBig5, "\xB5\xD8\xBBy", "華語", false},
      {kBig5, "\xBBO\xA5_", "臺北"},
      {kBig5, "\xA5\xC9\xA4s", "玉山"},
      {kBig5, "\xAA\xFC\xA8\xBD\xA4s", "阿里山"},
      {kBig5, "\xA4\xE9\xA4\xEB\xBC\xE6", "日月潭"},
      {kBig5, "\xA5x\xA5_101", "台北101"},
      {kBig5, "\xB0\xAA\xB6\xAF\xB4\xE4", "高雄港", false},
      {kBig5, "\xA4\xD3\xBE|\xBB\xD5", "太魯閣"},
      {kBig5, "\xB2H\xA4\xF4\xA6\xD1\xB5\xF3", "淡水老街"},
      {kBig5, "\xBE\xC1\xA4" "B", "墾丁"},
      {kBig5, "\xAA\xE1\xBD\xAC", "花蓮"},
      {kBig5, "\xA4" "E\xA5\xF7", "九份"},
      {kBig5, "\xB6\xA7\xA9\xFA\xA4s", "陽明山"},
      {kBig5, "\xA6X\xC5w\xA4s\xA8" "B\xB9" "D", "合歡山步道"},
      {kBig5, "\xB2M\xB9\xD2\xB9" "A\xB3\xF5", "清境農場", false},
      {kBig5, "\xB3\xA5\xACh", "野柳", false},
      {kBig5, "\xC0t\xA4s\xAEq", "龜山島"},
      {kBig5, "\xAA" "F\xAE\xFC\xA9\xA4", "東海岸"},
      {kBig5, "\xA9\xBE\xA7\xB5\xAA" "F\xB8\xF4\xA5|\xACq", "忠孝東路四段"},
      {kBig5, "\xA4\xA4\xA4s\xA5_\xB8\xF4\xA4G\xACq", "中山北路二段"},
      {kBig5, "\xABH\xB8q\xB8\xF4\xA4\xAD\xACq", "信義路五段"},
      {kBig5, "\xA4\xAF\xB7R\xB8\xF4\xA5|\xACq", "仁愛路四段"},
      {kBig5, "\xABn\xA8\xCA\xAA" "F\xB8\xF4\xA4T\xACq", "南京東路三段"},
      {kBig5, "\xA5\xC1\xA5\xCD\xAA" "F\xB8\xF4\xA4\xAD\xACq", "民生東路五段"},
      {kBig5, "\xC3\xB9\xB4\xB5\xBA\xD6\xB8\xF4\xA5|\xACq", "羅斯福路四段"},
      {kBig5, "\xB4_\xBF\xB3\xABn\xB8\xF4\xA4@\xACq", "復興南路一段"},
      {kBig5, "Route \xC2I Nord", "Route 點 Nord"},
      {kBig5, "\xA4\xAD\xBA\xD6\xB8\xF4", "五福路"},
      {kBig5, "\xB0\xAA\xB6\xAF\xA5\xAB", "高雄市"},
      {kBig5, "\xA5\xAD\xB7\xCB", "平溪"},
      {kBig5, "\xB0\xAA\xB6\xAF \xA4\xE9\xA4\xEB", "高雄 日月"},
      // Kana of the Hong Kong extension (alone, too short to tell from
      // Latin-1).
      {kBig5, "\xAA\xE1\xC7U\xB9" "D", "花の道", false},
  };
  return names;
}

// The file of a name's script: every name of it, as way point names.
std::string FileOf(Script script) {
  std::string file = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"x\">\n";
  for (const Name& n : Names())
    if (n.script == script) file += "<wpt lat=\"1\" lon=\"2\"><name>" + n.bytes + "</name></wpt>\n";
  return file + "</gpx>\n";
}

// The name alone, or as a name of a file whose texts gave `file`.
std::string Read(const Name& n, const platform::UndeclaredEvidence* file) {
  return platform::WideToUtf8(file ? platform::UndeclaredTextToWide(n.bytes, *file)
                                   : platform::UndeclaredTextToWide(n.bytes));
}

std::map<Script, platform::UndeclaredEvidence> FileEvidence() {
  std::map<Script, platform::UndeclaredEvidence> files;
  for (Script s : {kLatin1, kGbk, kBig5}) platform::WeighUndeclaredText(FileOf(s), files[s]);
  return files;
}

std::string UchardetCharset(const std::string& bytes) {
  uchardet_t u = uchardet_new();
  uchardet_handle_data(u, bytes.data(), bytes.size());
  uchardet_data_end(u);
  const std::string charset = uchardet_get_charset(u);
  uchardet_delete(u);
  return charset;
}

// uchardet on its own: the bytes in the charset it names (Windows-1252 when
// it names none or they do not decode).
std::string ReadByUchardet(const Name& n, const std::string& charset) {
  std::string out(n.bytes.size() * 4, '\0');
  iconv_t cd = charset.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", charset.c_str());
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    char* in = const_cast<char*>(n.bytes.data());
    size_t inLeft = n.bytes.size(), outLeft = out.size();
    char* o = &out[0];
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) return out.substr(0, out.size() - outLeft);
  }
  return platform::WideToUtf8(platform::Windows1252ToWide(n.bytes));
}

// Every name reads right among its neighbours, and alone: Latin-1 names of
// one or two letters, quoted or opening a word ("\xD6l", "\xC7" "a va",
// "\xDE\xF3r"), and words in capitals ("\xC9TANG") stay Latin; GBK names
// of GBK beyond GB2312 (trail bytes that are ASCII letters), GBK after or
// before ASCII capitals ("MTB" + 骑行, 華語 + "KTV", "VIP" + 区) and GB2312
// with a kana or Greek letter (猫の咖啡) stay Chinese; a Big5 name whose code
// page 936 reading holds kana, Cyrillic or box drawing reads as Big5, as
// does a lone common Big5 hanzi among Latin words.  A short Big5 name whose
// characters are hanzi in both readings may read alone as code page 936,
// but never as replacement characters.
TEST(UndeclaredText, NamesOfEachScriptReadAloneAndAmongNeighbours) {
  const auto files = FileEvidence();
  for (const Name& n : Names()) {
    SCOPED_TRACE(n.text);
    const std::string alone = Read(n, nullptr);
    if (n.readsAlone) {
      EXPECT_EQ(alone, n.text);
    } else {
      EXPECT_EQ(alone.find("\xEF\xBF\xBD"), std::string::npos) << alone;
    }
    EXPECT_EQ(Read(n, &files.at(n.script)), n.text);
  }
}

// GB2312 names give no evidence either way (their bytes are Big5 hanzi
// too), so a GBK name's kana must not turn a file of them to Big5: kana or
// Greek between hanzi, kana words opening, ending or amid a name, alone, or
// set off from its hanzi by a space, an ideographic space or a middle dot.
// Each such name among a few plain GB2312 neighbours, and all of them
// together, read as GBK.
TEST(UndeclaredText, KanaAndGreekAmongGb2312NamesKeepTheFileGbk) {
  auto byText = [](const std::string& text) -> const Name& {
    for (const Name& n : Names())
      if (n.script == kGbk && n.text == text) return n;
    ADD_FAILURE() << text;
    return Names().front();
  };
  const std::vector<std::string> neighbours = {"北京西站", "上海", "深圳湾公园"};
  const std::vector<std::string> lettered = {
      "猫の咖啡",       "森の家",   "α站",    "さくら公园",    "小さな家",     "花みずき",
      "北京ラーメン店", "ラーメン", "さくら", "北京 ラーメン", "北京　ホテル", "北京·ホテル"};
  std::string all;
  for (const std::string& n : neighbours) all += "<name>" + byText(n).bytes + "</name>\n";
  std::string together = all;
  for (const std::string& text : lettered) {
    SCOPED_TRACE(text);
    const Name& n = byText(text);
    together += "<name>" + n.bytes + "</name>\n";
    platform::UndeclaredEvidence evidence;
    platform::WeighUndeclaredText(all + "<name>" + n.bytes + "</name>\n", evidence);
    EXPECT_EQ(Read(n, &evidence), n.text);
    for (const std::string& m : neighbours) EXPECT_EQ(Read(byText(m), &evidence), m);
  }
  platform::UndeclaredEvidence evidence;
  platform::WeighUndeclaredText(together, evidence);
  for (const std::string& text : lettered) EXPECT_EQ(Read(byText(text), &evidence), text);
}

// The rule kept reads at least as many names right as uchardet alone, name
// by name and among neighbours.
TEST(UndeclaredText, ReadsMoreOfTheTableThanTheDetectorAlone) {
  const auto files = FileEvidence();
  std::map<Script, std::string> fileCharsets;
  for (Script s : {kLatin1, kGbk, kBig5}) fileCharsets[s] = UchardetCharset(FileOf(s));
  int rule = 0, detector = 0;
  for (const Name& n : Names()) {
    rule += (Read(n, nullptr) == n.text) + (Read(n, &files.at(n.script)) == n.text);
    detector += (ReadByUchardet(n, UchardetCharset(n.bytes)) == n.text) +
                (ReadByUchardet(n, fileCharsets.at(n.script)) == n.text);
  }
  int shortBig5 = 0;
  for (const Name& n : Names()) shortBig5 += !n.readsAlone;
  EXPECT_GT(rule, detector);
  EXPECT_GE(rule, 2 * static_cast<int>(Names().size()) - shortBig5);
}

// UTF-8 text as `charset` bytes, by glibc's iconv.
std::string Encoded(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << charset;
    return std::string();
  }
  std::string out(utf8.size() * 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = &out[0];
  size_t inLeft = utf8.size(), outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  EXPECT_TRUE(ok) << utf8 << " in " << charset;
  return out.substr(0, out.size() - outLeft);
}

// The table's bytes are what iconv makes of its texts.
TEST(UndeclaredText, TableBytesAreTheirScriptsEncoding) {
  for (const Name& n : Names()) {
    const char* charset = n.script == kLatin1 ? "WINDOWS-1252" : n.script == kGbk ? "GBK" : "BIG5-HKSCS";
    EXPECT_EQ(Encoded(n.text, charset), n.bytes) << n.text;
  }
}

// A file is read by what most of its names say: as many unclear kana names
// as plain GB2312 ones read as GBK; a Big5 name of hanzi and a hiragana
// word set off by a space is one unclear name (its hanzi do not make it a
// plain one), so alone (the table) and beside another unclear one it reads
// as Big5; a GBK name that is UTF-8 by chance reads as GBK between
// names that are not UTF-8, while a UTF-8 file keeps its UTF-8 names
// beside one that is not.  Names are counted once a point: a <desc>
// repeating its name is no second name, and a name of several runs is one.
// Full-width forms are a GBK name's own, never Big5 evidence.  A UTF-8
// name that reads as neither GB2312 nor Big5 stays UTF-8 among GBK names.
TEST(UndeclaredText, AFileIsReadByWhatMostOfItsNamesSay) {
  struct Named {
    std::string text;
    const char* charset;  // of its bytes
    bool desc = false;    // repeated as its point's <desc>, after an empty element
  };
  struct Case {
    const char* legend;
    std::vector<Named> names;
  } const cases[] = {
      {"one unclear name, one plain GBK name", {{"さくら", "GBK"}, {"北京西站", "GBK"}}},
      {"a hiragana word set off from Big5 hanzi", {{"日月潭", "BIG5"}, {"高雄 日月", "BIG5"}}},
      {"UTF-8 by chance between GBK names", {{"北京西站", "GBK"}, {"GZ站", "GBK"}, {"上海", "GBK"}}},
      {"a UTF-8 file with one GBK name", {{"北京西站", "UTF-8"}, {"上海", "UTF-8"}, {"深圳湾公园", "GBK"}}},
      {"a kana name beside full-width digits", {{"ひかり", "GBK"}, {"１号线", "GBK"}}},
      {"a kana name beside full-width punctuation and letters",
       {{"さくら", "GBK"}, {"北京（西），Ａ区：１号、２号", "GBK"}}},
      {"a kana name repeated as its description", {{"さくら", "GBK", true}, {"北京西站", "GBK"}}},
      {"UTF-8 names beside a GBK name of several runs",
       {{"Café", "UTF-8"}, {"Crème", "UTF-8"}, {"北京 上海 广州", "GBK"}}},
      {"a UTF-8 name among GBK names", {{"北京西站", "GBK"}, {"東京", "UTF-8"}, {"上海", "GBK"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string file;
    for (const Named& n : c.names) {
      const std::string bytes = Encoded(n.text, n.charset);
      file += "<wpt><name>" + bytes + "</name>" + (n.desc ? "<link href=\"x\"/><desc>" + bytes + "</desc>" : "") +
              "</wpt>\n";
    }
    platform::UndeclaredEvidence evidence;
    platform::WeighUndeclaredText(file, evidence);
    for (const Named& n : c.names)
      EXPECT_EQ(platform::WideToUtf8(platform::UndeclaredTextToWide(Encoded(n.text, n.charset), evidence)),
                n.text);
  }
}

}  // namespace
