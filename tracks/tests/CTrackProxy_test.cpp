/*
 * CTrackProxy_test.cpp — saved-track proxies over real GPX files in a
 * temporary track folder: creation from a track, lazy head values, names
 * that must not leave the folder, and the writes that must stay GPX.
 */
#include "CTrackProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "CGpxFile.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "TempTrackRoot.h"
#include "platform/Cp936.h"

namespace {

const std::string kDir = "ResidentFlash/UserData/Track/";
const std::string kMbDir = "\\ResidentFlash\\UserData\\Track\\";

CTrack MakeTrack(const char* name, int n, unsigned long color = 0x0000FF) {
  CTrack t;
  t.SetName(name);
  t.SetColor(color);
  for (int i = 0; i < n; ++i) {
    TckPt p{};
    p.latitude = 30 + i * 0.001;
    p.longitude = 110 + i * 0.002;
    p.altitude = 100 + i;
    p.time = 1398933015 + i * 10;
    t.AppendPt(p, 1);
  }
  return t;
}

class CTrackProxyTest : public TempTrackRoot {
 protected:
  void TearDown() override {
    CTrackMan::ReleaseInstance();
    TempTrackRoot::TearDown();
  }
};

TEST_F(CTrackProxyTest, TrackBecomesFileWithItsHeadAndNeverOverwritesAnother) {
  CTrack walk = MakeTrack("Walk", 5);
  CTrackProxy first(walk);
  ASSERT_EQ(walk.IsSaveSus(), 1);
  EXPECT_EQ(first.GetTrkFileName(), "Walk");
  EXPECT_EQ(first.GetName(), "Walk");
  EXPECT_EQ(first.GetPtCount(), 5u);
  EXPECT_EQ(first.GetColor(), 0x0000FFu);
  const std::string before = device_.Read(kDir + "Walk.gpx");

  CTrack again = MakeTrack("Walk", 2);
  CTrackProxy second(again);
  ASSERT_EQ(again.IsSaveSus(), 1);
  EXPECT_EQ(second.GetTrkFileName(), "Walk_1");
  EXPECT_EQ(device_.Read(kDir + "Walk.gpx"), before) << "the first track's file must stay";

  CTrack unnamed = MakeTrack("", 2);
  CTrackProxy none(unnamed);
  EXPECT_EQ(unnamed.IsSaveSus(), 0);
}

TEST_F(CTrackProxyTest, NamesNeverLeadOutsideTheTrackFolder) {
  struct Case {
    const char* legend;
    const char* name;
    const char* file;  // expected file stem, null: refused
  } cases[] = {
      {"parent folders", "..\\..\\Sys", "_.._Sys"},
      {"slashes", "a/b\\c", "a_b_c"},
      {"device prefix", "\\SDMMC\\x", "_SDMMC_x"},
      {"drive colon", "C:evil", "C_evil"},
      {"control characters", "t\x01\x1fz", "t__z"},
      {"dots only", "..", nullptr},
      {"blanks only", "   ", nullptr},
      {"double-byte with 0x5C trail byte", "\xB1\x5C", "\xB1\x5C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTrackProxy::MakeFileName(c.name), c.file ? c.file : "") << c.legend;
    CTrack t = MakeTrack(c.name, 2);
    CTrackProxy p(t);
    EXPECT_EQ(t.IsSaveSus(), c.file ? 1 : 0) << c.legend;
  }
  for (const std::string& f : device_.AllFiles()) {
    EXPECT_EQ(f.rfind("root/" + kDir, 0), 0u) << f << " lies outside the track folder";
  }
}

TEST_F(CTrackProxyTest, HeadIsReadLazilyAndFallsBackToTheFileName) {
  device_.Put(
      kDir + "Hill.gpx",
      "<gpx><trk><number>2</number><extensions><color>1193046</color><visible>1</visible></extensions>"
      "<trkseg><trkpt lat='1' lon='2'/><trkpt lat='1.1' lon='2'/></trkseg></trk></gpx>");
  CTrackProxy p((kMbDir + "Hill.gpx").c_str());
  EXPECT_EQ(p.GetName(), "Hill");  // empty head name: the file name
  EXPECT_EQ(p.GetColor(), 0u);     // 0x123456 is no track colour
  EXPECT_EQ(p.GetPtCount(), 2u);

  CTrackProxy broken((kMbDir + "Nope.gpx").c_str());
  EXPECT_EQ(broken.GetPtCount(), 0u);
  device_.Put(kDir + "Nope.gpx", device_.Read(kDir + "Hill.gpx"));
  EXPECT_EQ(broken.GetPtCount(), 2u) << "an unreadable head is read again on the next request";
}

// A head value of 0 is a value: a straight track's area, a one-point
// track's length.  Asking for it never reads the file's head over what was
// changed and not saved yet, nor does the first read undo what was set
// before it.
TEST_F(CTrackProxyTest, ZeroHeadValuesNeverReadTheFileOverChanges) {
  CTrack straight = MakeTrack("Straight", 2);  // two points: no area
  CTrack single = MakeTrack("Single", 1);      // one point: no length either
  CTrackProxy{straight};
  CTrackProxy{single};
  for (const char* name : {"Straight", "Single"}) {
    SCOPED_TRACE(name);
    for (const bool readFirst : {true, false}) {
      CTrackProxy p((kMbDir + name + ".gpx").c_str());
      if (readFirst) {
        ASSERT_GT(p.GetPtCount(), 0u);
      }
      p.SetColor(0x00FF00);
      p.SetVisible(0);
      p.SetName("Changed");
      EXPECT_EQ(p.GetArea(), 0.0);
      p.GetLength();
      p.GetStartTime();
      EXPECT_EQ(p.GetColor(), 0x00FF00u);
      EXPECT_EQ(p.GetVisible(), 0);
      EXPECT_EQ(p.GetName(), "Changed");
      EXPECT_GT(p.GetPtCount(), 0u) << "the head was read";
    }
  }
}

// A proxy that has just written its track knows the head it wrote: asking
// for it never reads the file again (here replaced behind its back by a
// longer track, so a read would show).
TEST_F(CTrackProxyTest, HeadTakenFromAWrittenTrackIsNotReadAgain) {
  const struct {
    const char* legend;
    bool fromTrack;  // else: loaded lazily, then written back
  } cases[] = {{"made from a track", true}, {"loaded track written back", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrack walk = MakeTrack("Walk", 5);
    std::unique_ptr<CTrackProxy> p;
    if (c.fromTrack) {
      p.reset(new CTrackProxy(walk));
    } else {
      ASSERT_EQ(walk.Save(kMbDir + "Walk.gpx"), 1);
      p.reset(new CTrackProxy((kMbDir + "Walk.gpx").c_str()));
      ASSERT_NE(p->GetTrack(), nullptr);
      ASSERT_EQ(p->SaveTrackPtLst(), 1);
    }
    CTrack other = MakeTrack("Walk", 9);
    ASSERT_EQ(other.Save(kMbDir + "Walk.gpx"), 1);
    EXPECT_EQ(p->GetPtCount(), 5u);
    EXPECT_EQ(p->GetEndTime(), walk.GetEndTime());
    p.reset();
    std::filesystem::remove(device_.Host(kDir + "Walk.gpx"));
  }
}

TEST_F(CTrackProxyTest, SetNameIsSavedByHeadRewriteKeepingPoints) {
  CTrack t = MakeTrack("Walk", 4);
  CTrackProxy p(t);
  p.SetName("Evening");
  CTrackProxy reread((kMbDir + "Walk.gpx").c_str());
  EXPECT_EQ(reread.GetName(), "Walk");
  ASSERT_EQ(p.SaveTrackData(), 1);
  CTrackProxy after((kMbDir + "Walk.gpx").c_str());
  EXPECT_EQ(after.GetName(), "Evening");
  EXPECT_EQ(after.GetTrkFileName(), "Walk");
  std::vector<TckPt> pts;
  after.GetPtList(pts);
  EXPECT_EQ(pts.size(), 4u);
}

TEST_F(CTrackProxyTest, PointsAreReleasedAndFileWritesStayGpx) {
  CTrack t = MakeTrack("Walk", 4);
  CTrackProxy p(t);
  std::vector<TckPt> pts;
  p.GetPtList(pts);
  ASSERT_EQ(pts.size(), 4u);
  // Released: the next GetTrack reads the file anew.
  CTrack other = MakeTrack("Walk", 7);
  ASSERT_EQ(other.Save(kMbDir + "Walk.gpx"), 1);
  ASSERT_NE(p.GetTrack(), nullptr);
  EXPECT_EQ(p.GetTrack()->GetPtCount(), 7u);

  // Writing the loaded track back produces a GPX file, never a binary record.
  p.GetTrack()->DeletePoint(0);
  ASSERT_EQ(p.SaveTrackPtLst(), 1);
  EXPECT_EQ(device_.Read(kDir + "Walk.gpx").find("v-odadazu"), std::string::npos);
  CTrackProxy reread((kMbDir + "Walk.gpx").c_str());
  EXPECT_EQ(reread.GetPtCount(), 6u);
  ASSERT_EQ(p.Save("Copy"), 1);
  CTrack copy;
  ASSERT_EQ(copy.Load("\\APP\\Track\\Copy.gpx"), 1);
  EXPECT_EQ(copy.GetPtCount(), 6u);
}

TEST_F(CTrackProxyTest, RenameRefusesTakenNamesAndDeleteNeedsAPath) {
  CTrack a = MakeTrack("A", 2), b = MakeTrack("B", 3);
  CTrackProxy pa(a), pb(b);
  EXPECT_EQ(pa.SetTrkFileName("B"), 0);
  EXPECT_EQ(pa.GetTrkFileName(), "A");
  EXPECT_TRUE(device_.Exists(kDir + "A.gpx"));
  EXPECT_EQ(pa.SetTrkFileName("C"), 1);
  EXPECT_TRUE(device_.Exists(kDir + "C.gpx"));
  EXPECT_FALSE(device_.Exists(kDir + "A.gpx"));
  CTrackProxy empty;
  empty.DestoryData();
  pb.DestoryData();
  EXPECT_FALSE(device_.Exists(kDir + "B.gpx"));
}

TEST_F(CTrackProxyTest, ReverseWithNewNameReplacesTheListedTrack) {
  CTrackMan* man = CTrackMan::Instance();
  CTrack t = MakeTrack("Out", 3);
  ASSERT_EQ(man->AddTrack(t), 1);
  CTrackProxy* p = man->GetTrack(0ul);
  ASSERT_EQ(p->ReverseTrack("Back", 1), 1);  // p is gone now
  ASSERT_EQ(man->GetCnt(), 1u);
  EXPECT_FALSE(device_.Exists(kDir + "Out.gpx"));
  CTrack back;
  ASSERT_EQ(back.Load(kMbDir + "Back.gpx"), 1);
  ASSERT_EQ(back.GetPtCount(), 3u);
  EXPECT_NEAR(back.GetPtList()[0].latitude, 30.002, 1e-9);
  // Without a new name the reversed points go back into the same file.
  ASSERT_EQ(man->GetTrack(0ul)->ReverseTrack(nullptr, 0), 1);
  ASSERT_EQ(back.Load(kMbDir + "Back.gpx"), 1);
  EXPECT_NEAR(back.GetPtList()[0].latitude, 30.0, 1e-9);
}


// A file from another program: metadata, a waypoint, a route, a comment, two
// segments and a second track.  Renaming and reversing in place change only
// the name, the head values and the order of the segments and their points.
TEST_F(CTrackProxyTest, RenameAndReverseKeepTheRestOfTheFile) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made elsewhere -->\n"
      "<gpx version=\"1.1\" creator=\"other\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
      " <metadata><name>Trip</name></metadata>\n <wpt lat=\"46.1\" lon=\"7.1\"><name>Hut</name></wpt>\n"
      " <rte><name>Way</name><rtept lat=\"46.2\" lon=\"7.2\"/></rte>\n <trk>\n  ";
  const std::string number = "\n  <number>4</number>\n  ";
  const std::string seg = "<trkseg>\n   ";
  const std::string p1 =
      "<trkpt lat=\"46.0\" lon=\"7.0\"><ele>500</ele><time>2014-05-01T08:30:15Z</time><hdop>1.2</hdop></trkpt>";
  const std::string p2 = "<trkpt lat=\"46.001\" lon=\"7.001\"><time>2014-05-01T08:30:25Z</time></trkpt>";
  const std::string p3 = "<trkpt lat=\"46.002\" lon=\"7.002\"><ele>510</ele><time>2014-05-01T08:30:35Z</time></trkpt>";
  const std::string gap = "\n   ";
  const std::string segEnd = "\n  </trkseg>\n  ";
  const std::string second = "<trkseg><trkpt lat=\"47\" lon=\"8\"/><trkpt lat=\"47.1\" lon=\"8.1\"/></trkseg>";
  const std::string reversedSecond = "<trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/><trkpt lat=\"47\" lon=\"8\"/></trkseg>";
  const std::string rest = "\n </trk>\n <trk><name>Other</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>\n</gpx>\n";
  const std::string tail = segEnd + second + rest;
  device_.Put(kDir + "Trip.gpx", head + "<name>Morning</name>" + number + seg + p1 + gap + p2 + gap + p3 + tail);

  CTrackProxy p((kMbDir + "Trip.gpx").c_str());
  EXPECT_EQ(p.GetPtCount(), 5u) << "the points of both segments, not trk's number";
  p.SetName("Evening");
  ASSERT_EQ(p.SaveTrackData(), 1);
  EXPECT_EQ(device_.Read(kDir + "Trip.gpx"),
            head + "<name>Evening</name>" + number + seg + p1 + gap + p2 + gap + p3 + tail);

  ASSERT_EQ(p.ReverseTrack(nullptr, 0), 1);
  const std::string ext = "<extensions xmlns=\"urn:x-trailkeep:gpx-track-head:1\"><color>0</color>"
                          "<visible>0</visible><vacuated>0</vacuated><starttime>" +
                          CGpxFile::FormatTime(p.GetStartTime()) + "</starttime><endtime>" +
                          CGpxFile::FormatTime(p.GetEndTime()) + "</endtime></extensions>";
  // The segments change places, each carrying its own text.
  EXPECT_EQ(device_.Read(kDir + "Trip.gpx"), head + "<name>Evening</name>" + number + ext + reversedSecond + "\n  " +
                                                seg + p3 + gap + p2 + gap + p1 + "\n  </trkseg>" + rest);
  CTrack back;
  ASSERT_EQ(back.Load(kMbDir + "Trip.gpx"), 1);
  ASSERT_EQ(back.GetPtCount(), 5u);
  EXPECT_EQ(back.GetSegmentStarts(), std::vector<uint32_t>{2});
  EXPECT_EQ(back.GetPtList()[2].altitude, 510);
  EXPECT_EQ(back.GetName(), "Trip");
}

// A rewrite keeps the file's encoding; a name character the encoding lacks
// becomes a character reference, and a name the proxy cannot hold in code
// page 936 is not written back unless it was changed.
TEST_F(CTrackProxyTest, RewritesKeepTheEncodingAndNamesRoundTrip) {
  const std::string yellowHill = "\xBB\xC6\xC9\xBD";  // code page 936
  auto doc = [](const std::string& decl, const std::string& name, const std::string& visible) {
    return decl + "<gpx><trk><name>" + name + "</name><extensions><visible>" + visible +
           "</visible></extensions><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
  };
  auto utf16 = [](const std::string& utf8) {
    return "\xFF\xFE" + platform::WideToUtf16Le(platform::Utf8ToWide(utf8));
  };
  struct Case {
    const char* legend;
    std::string before;
    const char* rename;  // null: only the visibility changes
    std::string after;
  } cases[] = {
      {"GB2312, renamed", doc("<?xml version='1.0' encoding='GB2312'?>", "\xCC\xEC\xC9\xBD", "1"), yellowHill.c_str(),
       doc("<?xml version='1.0' encoding='GB2312'?>", yellowHill, "1")},
      {"ISO-8859-1, renamed", doc("<?xml version='1.0' encoding='ISO-8859-1'?>", "V\xE9zelay", "1"),
       yellowHill.c_str(), doc("<?xml version='1.0' encoding='ISO-8859-1'?>", "&#x9EC4;&#x5C71;", "1")},
      {"ISO-8859-1, head only", doc("<?xml version='1.0' encoding='ISO-8859-1'?>", "V\xE9zelay", "1"), nullptr,
       doc("<?xml version='1.0' encoding='ISO-8859-1'?>", "V\xE9zelay", "0")},
      {"UTF-16, renamed", utf16(doc("", "x", "1")), yellowHill.c_str(),
       utf16(doc("", "\xE9\xBB\x84\xE5\xB1\xB1", "1"))},
      {"name outside code page 936, head only", doc("", "\xF0\x9F\x98\x80 walk", "1"), nullptr,
       doc("", "\xF0\x9F\x98\x80 walk", "0")},
  };
  for (const Case& c : cases) {
    device_.Put(kDir + "E.gpx", c.before);
    CTrackProxy p((kMbDir + "E.gpx").c_str());
    ASSERT_EQ(p.GetVisible(), 1) << c.legend;
    if (c.rename) {
      p.SetName(c.rename);
    } else {
      p.SetVisible(0);
    }
    ASSERT_EQ(p.SaveTrackData(), 1) << c.legend;
    EXPECT_EQ(device_.Read(kDir + "E.gpx"), c.after) << c.legend;
    CTrackProxy reread((kMbDir + "E.gpx").c_str());
    if (c.rename) {
      EXPECT_EQ(reread.GetName(), c.rename) << c.legend;
    }
  }
}

}  // namespace
