/*
 * CGIS_LoadForViewConfig_test.cpp — the style file: a table of
 * hand-written files (positional attributes, ranges, data levels, the
 * limits that keep a file from overrunning its tables), damaged files, the
 * scale table's once-per-run rule, and the compiled Liechtenstein file
 * against the compiler's expansion of its rules.
 */
#include "sde/CGIS_LoadForViewConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>

#include "MapDataFixture.h"
#include "platform/testing/HostileXml.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_MapSetting.h"

namespace {

using sde::CDspLayerStyle;
using sde::CGIS_LoadForViewConfig;
using sde::CGIS_MapSetting;
using sde::EnSysErrorCode;

// Fixture for the style loader. The members are public because the checks in the case table reach
// them through a StyleFileTest reference, which protected access would not allow from a derived
// test class.
class StyleFileTest : public mapdata_test::MapDataTest {
 public:
  CGIS_LoadForViewConfig* Cfg() { return Loader<CGIS_LoadForViewConfig>(sde::EN_LOADER_VIEWCONFIG); }
  CGIS_MapSetting* Setting() { return Mng()->GetMapSetting(); }
  CDspLayerStyle* Style(int map, int id) { return Setting()->GetLayerStyle(map, id); }
  // Writes the file and loads it by path. The error is reset first, so what a test reads
  // afterwards was set by this load; a null day or detail name asks for no such element.
  int Load(const std::string& xml, const char* day = "Day", const char* detail = "Detail") {
    Put("style.xml", xml);
    error_ = sde::EN_ERR_NONE;
    return Cfg()->SetMapCfgByPath("\\SDMMC\\Map\\style.xml", day, detail, error_);
  }
  // Copies the table by its reported count, so that vectors can be compared and a later load
  // cannot change a result already taken.
  std::vector<float> Scales() {
    float* s = Cfg()->GetMapScale();
    return std::vector<float>(s, s + Cfg()->GetScaleCount());
  }
  EnSysErrorCode error_ = sde::EN_ERR_NONE;
};

// The attributes are read by position, so their names are arbitrary and their order is not: border
// colour, line colour, width count, widths, style for the pen; text colour, outline colour, size,
// style for the font. Colours are hexadecimal without a prefix.
const char* kEntry =
    "<Layer id='%s'><Pen b='102030' l='405060' k='3' w='4,5,6' s='1'/><Brush f='A0B0C0'/>"
    "<Font t='1' o='FFFFFF' size='18' style='32'/></Layer>";

// The id is text and not a number so that a range such as 3*5 can be passed in.
std::string Entry(const std::string& id) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), kEntry, id.c_str());
  return buf;
}

// Wraps entries in a day element with a single group for the given display map. The background is
// the day element's own attribute and is required, as the cases for bad files show.
std::string Day(int map, const std::string& entries, const std::string& bg = "112233") {
  return "<Day bg='" + bg + "'><Map id='" + std::to_string(map) + "'>" + entries + "</Map></Day>";
}

// The table that applies when a file has no usable Scale element. The values are compared for
// exact equality, so they must be the same float literals as the loader's.
std::vector<float> DefaultScales() {
  return {0.4f, 0.6f, 1, 1.6f, 2.4f, 4, 6, 10, 16, 24, 40, 60, 100, 160, 240, 400, 600, 1000, 1600, 2400,
          4000, 6000, 10000, 16000};
}

// One row of the table test: the file, the day name to ask for, the expected result and cause, and
// a check that runs against the loaded state.
struct Case {
  const char* legend;
  std::string xml;
  const char* day;
  int result;
  EnSysErrorCode error;
  std::function<void(StyleFileTest&)> check;
};

TEST_F(StyleFileTest, HandWrittenFiles) {
  const std::string scale24 = "<Scale c='2' v='5,7'/>";
  std::string s255 = "<Scale c='255' v='";
  // The last round closes the quote and the element in place of a comma, giving v='1,2,...,255'/>.
  for (int i = 1; i <= 255; ++i) s255 += std::to_string(i) + (i < 255 ? "," : "'/>");
  std::string w51;
  for (int i = 1; i <= 51; ++i) w51 += std::to_string(i) + (i < 51 ? "," : "");
  const std::vector<Case> cases = {
      {"no Scale: error 12, the rest applied, default table", "<r>" + Day(1, Entry("2")) + "</r>", "Day", 1,
       sde::EN_ERR_STYLE,
       [](StyleFileTest& t) {
         // A missing scale table sets the error but does not stop the load: the result is 1, and
         // background and layer styles are in force. Several cases below leave Scale out and
         // expect the same pair of values.
         EXPECT_EQ(t.Scales(), DefaultScales());
         EXPECT_EQ(t.Cfg()->GetBkColor(), 0x112233u);
         EXPECT_EQ(t.Style(1, 2)->GetPen().clrLine, 0x405060u);
       }},
      {"a range n*m applies to n..m", "<r>" + scale24 + Day(1, Entry("3*5")) + "</r>", "Day", 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) {
         for (int id : {3, 4, 5}) EXPECT_EQ(t.Style(1, id)->GetBrush().clrFill, 0xA0B0C0u) << id;
         // The neighbours on both sides of the range must keep their initial 0, which would show a
         // range that runs one too far.
         for (int id : {2, 6}) EXPECT_EQ(t.Style(1, id)->GetBrush().clrFill, 0u) << id;
         const CDspLayerStyle* s = t.Style(1, 4);
         EXPECT_EQ(s->GetPen().clrBorder, 0x102030u);
         EXPECT_EQ(s->GetPen().byScaleCount, 3);
         EXPECT_EQ(s->GetPen().byWidth[2], 6);
         // Three widths were given, so the entry behind them is still 0.
         EXPECT_EQ(s->GetPen().byWidth[3], 0);
         EXPECT_EQ(s->GetPen().byStyle, 1);
         EXPECT_EQ(s->GetFont().clrOutline, 0xFFFFFFu);
         EXPECT_EQ(s->GetFont().nSize, 18);
         EXPECT_EQ(s->GetFont().nStyle, 32);
         EXPECT_EQ(t.Scales(), (std::vector<float>{5, 7}));
       }},
      {"width count 0: the style is the fourth attribute",
       "<r>" + Day(2, "<L id='7'><P b='1' l='2' k='0' s='5'/><B f='3'/><F a='0' b='0' c='0' d='0'/></L>") + "</r>",
       "Day", 1, sde::EN_ERR_STYLE,
       [](StyleFileTest& t) {
         // With a count of 0 the file has no width list, so the attribute after the count is
         // already the style. A loader that expected the widths at that place would take the 5 for
         // a width.
         EXPECT_EQ(t.Style(2, 7)->GetPen().byStyle, 5);
         EXPECT_EQ(t.Style(2, 7)->GetPen().byScaleCount, 0);
       }},
      {"DataLevel 2 changes only that level",
       "<r><Detail><M id='0'><L LayerID='9' GStart='1' e='3' a='1' b='2'/>"
       "<L LayerID='9' DataLevel='2' GStart='5' e='9' a='6' b='7'/></M></Detail></r>",
       nullptr, 1, sde::EN_ERR_STYLE,
       [](StyleFileTest& t) {
         // The first entry names no data level and so fills all eight. The second overwrites level
         // 2 alone, giving 5 to 9 there and leaving 1 to 3 elsewhere.
         const CDspLayerStyle* s = t.Style(0, 9);
         for (int dl = 0; dl < 8; ++dl) {
           EXPECT_EQ(s->GetGStart(dl), dl == 2 ? 5 : 1) << dl;
           EXPECT_EQ(s->GetGEnd(dl), dl == 2 ? 9 : 3) << dl;
           EXPECT_EQ(s->GetAEnd(dl), dl == 2 ? 7 : 2) << dl;
         }
       }},
      {"a 33-character day name is skipped", "<r>" + scale24 + Day(1, Entry("2")) + "</r>",
       "DayDayDayDayDayDayDayDayDayDayDay", 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) {
         // The name is 11 times three letters, 33 characters. It is treated as if no day had been
         // asked for: the load succeeds without an error and the default background stays, whereas
         // a name of usable length that is not found makes the load fail.
         EXPECT_EQ(t.Cfg()->GetBkColor(), 0xD0F0F0u);
         EXPECT_EQ(t.Setting()->GetLayerStyle(1, 2), nullptr) << "no group was read";
       }},
      {"255 scales keep the first 50", "<r>" + s255 + "</r>", nullptr, 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) {
         // ASSERT and not EXPECT, because back() on an empty vector is undefined.
         ASSERT_EQ(t.Scales().size(), 50u);
         EXPECT_EQ(t.Scales().back(), 50.0f);
       }},
      {"fewer values than the count", "<r><Scale c='5' v='1,2,3'/></r>", nullptr, 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) { EXPECT_EQ(t.Scales(), (std::vector<float>{1, 2, 3})); }},
      {"count 0 gives the default table", "<r><Scale c='0' v='1,2'/></r>", nullptr, 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) { EXPECT_EQ(t.Scales(), DefaultScales()); }},
      {"scale values end at the first that is not a number", "<r><Scale c='4' v='2,x,3,4'/></r>", nullptr, 1,
       sde::EN_ERR_NONE, [](StyleFileTest& t) { EXPECT_EQ(t.Scales(), (std::vector<float>{2})); }},
      {"a range to 4 000 000 000 is cut to the map's ids", "<r>" + scale24 + Day(0, Entry("0*4000000000")) + "</r>",
       "Day", 1, sde::EN_ERR_NONE,
       [](StyleFileTest& t) {
         // The upper end does not fit a signed 32-bit number. Ids at the start, in the middle and
         // at 101 must all be styled, so the range is shortened and not rejected.
         for (int id : {1, 50, 101}) EXPECT_EQ(t.Style(0, id)->GetBrush().clrFill, 0xA0B0C0u) << id;
       }},
      {"51 widths: 50 kept",
       "<r>" + Day(3, "<L id='1'><P b='1' l='2' k='33' w='" + w51 + "' s='4'/><B f='3'/><F a='0' b='0' c='0' d='0'/></L>") +
           "</r>",
       "Day", 1, sde::EN_ERR_STYLE,
       [](StyleFileTest& t) {
         // The surplus width is dropped, yet the pen style after the list still arrives as 4, so
         // cutting the list does not shift the attributes that follow.
         const sde::ST_GEO_PEN& pen = t.Style(3, 1)->GetPen();
         EXPECT_EQ(pen.byScaleCount, 50);
         EXPECT_EQ(pen.byWidth[49], 50);
         EXPECT_EQ(pen.byStyle, 4);
       }},
      {"values that are not numbers read 0; huge ones saturate",
       "<r><Day bg='zz'><Map id='1'><L id='2'><P b='q' l='99999999999' k='2' w='x,300' s='y'/><B f='-'/>"
       "<F a='0' b='0' c='99999999999999999999' d='0'/></L></Map></Day>"
       "<Detail><M id='1'><L LayerID='2' GStart='abc' e='70000' a='1' b='2'/></M></Detail></r>",
       "Day", 1, sde::EN_ERR_STYLE,
       [](StyleFileTest& t) {
         EXPECT_EQ(t.Cfg()->GetBkColor(), 0u);
         const CDspLayerStyle* s = t.Style(1, 2);
         EXPECT_EQ(s->GetPen().clrBorder, 0u);
         // The text has more digits than 32 bits can take and ends at the largest value.
         EXPECT_EQ(s->GetPen().clrLine, 0xFFFFFFFFu);
         EXPECT_EQ(s->GetPen().byWidth[0], 0);
         // A width is kept in a byte. Cutting 300 to its low eight bits would give 44, so 255
         // shows that the value is limited before it is stored; in the same way a level end of
         // 70000 becomes 255 and not 112.
         EXPECT_EQ(s->GetPen().byWidth[1], 255);
         EXPECT_EQ(s->GetFont().nSize, 0x7FFFFFFF);
         EXPECT_EQ(s->GetGStart(0), 0);
         EXPECT_EQ(s->GetGEnd(0), 255);
       }},
      {"a group for display map 9 is ignored", "<r>" + scale24 + Day(9, Entry("1")) + "</r>", "Day", 1,
       sde::EN_ERR_NONE,
       [](StyleFileTest& t) {
         // Asks the layer registry itself, since a null style alone would not tell a missing map
         // from a map without that layer.
         auto* registry = static_cast<sde::CDspLayerMng*>(t.control_->GetSysTool(sde::EN_TOOL_DSPLAYER));
         EXPECT_EQ(registry->GetLayer(9), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case needs a fresh engine: the scale table is read once per run and layer styles
    // persist, so an earlier case would otherwise supply the values. TearDown comes first because
    // the framework has already called SetUp, and its own TearDown closes the last round.
    TearDown();
    SetUp();
    // The detail name is passed only when the file contains such an element; the other cases ask
    // for none.
    EXPECT_EQ(Load(c.xml, c.day, c.xml.find("<Detail") != std::string::npos ? "Detail" : nullptr), c.result);
    EXPECT_EQ(error_, c.error);
    c.check(*this);
  }
}

TEST_F(StyleFileTest, BadFilesGiveZeroAndACause) {
  std::string deep = "<r>", disguised = "<r>";
  // The second string has '/>' inside a quoted attribute. A depth count that ignores quotes would
  // take each of these tags for a closed element and see no nesting.
  for (int i = 0; i < 10000; ++i) deep += "<a>", disguised += "<a v='/>'>";
  for (int i = 0; i < 10000; ++i) deep += "</a>", disguised += "</a>";
  deep += "</r>";
  disguised += "</r>";
  const std::string good = "<r><Scale c='1' v='3'/>" + Day(1, Entry("2")) + "</r>";
  // The causes fall into two groups: text that is not well-formed or is nested too deeply gives
  // EN_ERR_FILETAG, while a readable file that lacks a required element or attribute gives
  // EN_ERR_STYLE. The nested files have matching end tags, so depth is the only reason to refuse
  // them.
  const struct {
    const char* legend;
    std::string xml;
    EnSysErrorCode error;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), sde::EN_ERR_FILETAG},
      {"unclosed element", "<r><Day bg='1'><Map id='1'>", sde::EN_ERR_FILETAG},
      {"not XML at all", std::string("\x01\x02\x00\x03", 4), sde::EN_ERR_FILETAG},
      {"empty", "", sde::EN_ERR_FILETAG},
      {"10,000-deep nesting", deep, sde::EN_ERR_FILETAG},
      {"10,000-deep nesting behind quoted markup", disguised, sde::EN_ERR_FILETAG},
      {"300,000 levels behind a quote in a tag name", platform::testing::QuoteInNameNesting("r", "a", 300000),
       sde::EN_ERR_FILETAG},
      {"120,000 levels behind a DOCTYPE subset of end tags", platform::testing::DoctypeSubsetNesting("r", "a", 120000),
       sde::EN_ERR_FILETAG},
      {"missing day element", "<r><Detail/></r>", sde::EN_ERR_STYLE},
      {"day element without background", "<r><Day/></r>", sde::EN_ERR_STYLE},
      {"group without display map", "<r><Day bg='1'><Map/></Day></r>", sde::EN_ERR_STYLE},
      {"layer entry without pen, brush, font", "<r>" + Day(1, "<L id='1'><P/></L>") + "</r>", sde::EN_ERR_STYLE},
      {"detail entry without LayerID", "<r><Day bg='1'/><Detail><M id='1'><L GStart='1' a='1' b='1' c='1'/></M></Detail></r>",
       sde::EN_ERR_STYLE},
      {"detail entry short of attributes after GStart",
       "<r><Day bg='1'/><Detail><M id='1'><L LayerID='1' GStart='1' a='1'/></M></Detail></r>", sde::EN_ERR_STYLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Load(c.xml), 0);
    EXPECT_EQ(error_, c.error);
  }
  error_ = sde::EN_ERR_NONE;
  // These calls bypass Load() because no file is to be written. A path with no file behind it and
  // a null path have causes of their own.
  EXPECT_EQ(Cfg()->SetMapCfgByPath("\\SDMMC\\Map\\none.xml", "Day", nullptr, error_), 0);
  EXPECT_EQ(error_, sde::EN_ERR_FILE);
  EXPECT_EQ(Cfg()->SetMapCfgByPath(nullptr, "Day", nullptr, error_), 0);
  EXPECT_EQ(error_, sde::EN_ERR_NONAME);
  EXPECT_EQ(Cfg()->SetMapDisplayStyleXML("Day", nullptr, error_), 0) << "no data set: no slot 42";
}

TEST_F(StyleFileTest, EntriesBeforeAMissingLayerIdStayApplied) {
  // The second entry has no LayerID and fails the load, but nothing is rolled back: layer 3 keeps
  // what the first entry set. A caller that gets 0 can therefore find some styles already changed.
  EXPECT_EQ(Load("<r><Detail><M id='1'><L LayerID='3' GStart='2' a='4' b='2' c='4'/><L GStart='1' a='1' b='1' c='1'/>"
                 "</M></Detail></r>",
                 nullptr),
            0);
  EXPECT_EQ(error_, sde::EN_ERR_STYLE);
  // The entry names no data level, so its end value 4 has reached the last of the eight levels
  // too.
  EXPECT_EQ(Style(1, 3)->GetGEnd(7), 4);
}

TEST_F(StyleFileTest, ScaleTableIsReadOncePerRunAndReplacedOnlyBySetMapScale) {
  EXPECT_EQ(Load("<r><Scale c='2' v='5,7'/></r>", nullptr, nullptr), 1);
  // The second load succeeds although its table is ignored, so the result does not tell a caller
  // whether the scales were taken.
  EXPECT_EQ(Load("<r><Scale c='3' v='1,2,3'/></r>", nullptr, nullptr), 1);
  EXPECT_EQ(Scales(), (std::vector<float>{5, 7})) << "a second load keeps the table";
  const float two[] = {8, 9};
  Setting()->SetMapScale(2, two);
  // Set through the map setting and read back through the loader: both work on the same table.
  EXPECT_EQ(Scales(), (std::vector<float>{8, 9}));
  float many[60];
  for (int i = 0; i < 60; ++i) many[i] = static_cast<float>(i + 1);
  Setting()->SetMapScale(60, many);
  // The 50-entry limit that applies to files holds for this call as well.
  EXPECT_EQ(Scales().size(), 50u);
  Setting()->SetMapScale(0, many);
  // The size stays at 50, so a count of 0 neither clears the table nor brings back the default
  // one.
  EXPECT_EQ(Scales().size(), 50u) << "an empty table is refused";
  // The background colour is shared in the same way and, unlike the scales, is also replaced by a
  // load that reads a day element.
  Setting()->SetBackColor(0x123456);
  EXPECT_EQ(Cfg()->GetBkColor(), 0x123456u);
}

TEST_F(StyleFileTest, DataSetStyleFileIsSlot42) {
  // The ini names no style file, so the loader has to find mapcfg.dat without an entry for it. The
  // set must be open before the next call, which takes no path.
  Put("dg.ini", "[map_data_path]\r\n[tmp_data_path]\r\n");
  Put("mapcfg.dat", "<r><Scale c='1' v='2'/>" + Day(1, Entry("4")) + "</r>");
  Open(1);
  EXPECT_EQ(Cfg()->SetMapDisplayStyleXML("Day", nullptr, error_), 1);
  // The second of the widths 4,5,6 shows that the entry for layer 4 was applied and not only that
  // the file was found.
  EXPECT_EQ(Style(1, 4)->GetPen().byWidth[1], 5);
}

#ifdef VALDRIN_TEST_MAPCFG
/* The compiled Liechtenstein style file against the compiler's expansion of
 * tools/mapmaker/rules/style.json (written beside it). */
TEST_F(StyleFileTest, CompiledStyleFileEqualsItsRules) {
  std::ifstream in(VALDRIN_TEST_MAPCFG);
  ASSERT_TRUE(in) << VALDRIN_TEST_MAPCFG;
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream jin(std::string(VALDRIN_TEST_MAPCFG) + ".json");
  ASSERT_TRUE(jin);
  const nlohmann::json want = nlohmann::json::parse(jin);
  Put("mapcfg.dat", bytes);
  // The expected values hold one group per detail name, and the style file is loaded once for each
  // of them with the same day element.
  for (const auto& [detail, maps] : want["detail"].items()) {
    SCOPED_TRACE(detail);
    // A new engine for each detail name, so that levels set by the one before cannot stand in for
    // entries this one lacks.
    TearDown();
    SetUp();
    ASSERT_EQ(Cfg()->SetMapCfgByPath("\\SDMMC\\Map\\mapcfg.dat", "NorDayColor", detail.c_str(), error_), 1);
    EXPECT_EQ(Scales(), want["scale"].get<std::vector<float>>());
    EXPECT_EQ(Cfg()->GetBkColor(), want["day"]["background"].get<unsigned long>());
    for (const auto& [map, layers] : want["day"]["maps"].items()) {
      for (const auto& l : layers) {
        const CDspLayerStyle* s = Style(std::stoi(map), l["id"].get<int>());
        ASSERT_NE(s, nullptr) << map << "/" << l["id"];
        const sde::ST_GEO_PEN& pen = s->GetPen();
        EXPECT_EQ(pen.clrBorder, l["pen"][0].get<uint32_t>());
        EXPECT_EQ(pen.clrLine, l["pen"][1].get<uint32_t>());
        const auto widths = l["pen"][2].get<std::vector<int>>();
        // Stops the test when the counts differ, since the loop below indexes byWidth by the
        // expected count.
        ASSERT_EQ(pen.byScaleCount, widths.size());
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(pen.byWidth[i], widths[i]);
        EXPECT_EQ(pen.byStyle, l["pen"][3].get<int>());
        EXPECT_EQ(s->GetBrush().clrFill, l["brush"].get<uint32_t>());
        EXPECT_EQ(s->GetFont().clrText, l["font"][0].get<uint32_t>());
        EXPECT_EQ(s->GetFont().clrOutline, l["font"][1].get<uint32_t>());
        EXPECT_EQ(s->GetFont().nSize, l["font"][2].get<int>());
        EXPECT_EQ(s->GetFont().nStyle, l["font"][3].get<int>());
        unsigned char count = 0;
        // Compares addresses and not contents: GetWidth has to return the pen's own width array.
        EXPECT_EQ(Setting()->GetWidth(std::stoi(map), l["id"].get<int>(), count), pen.byWidth);
      }
    }
    for (const auto& [map, layers] : maps.items())
      for (const auto& l : layers) {
        const CDspLayerStyle* s = Style(std::stoi(map), l["id"].get<int>());
        ASSERT_NE(s, nullptr);
        // The expected file spells out all eight levels for each layer, while a style entry
        // without a data level covers them at once. Each level is four numbers in the order of the
        // getters below.
        for (int dl = 0; dl < 8; ++dl) {
          const auto& r = l["levels"][dl];
          EXPECT_EQ(s->GetGStart(dl), r[0].get<int>()) << map << "/" << l["id"] << " data level " << dl;
          EXPECT_EQ(s->GetGEnd(dl), r[1].get<int>());
          EXPECT_EQ(s->GetAStart(dl), r[2].get<int>());
          EXPECT_EQ(s->GetAEnd(dl), r[3].get<int>());
        }
      }
  }
}
#endif

}  // namespace
