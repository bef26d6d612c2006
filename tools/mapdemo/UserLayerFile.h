// The map demo's user layer from a text file (--user-layer FILE): named
// points with alarm radii, lines and polygons (with a hole) turned into
// user map layers, one layer per kind (a user layer holds features of one
// kind), registered with the view's user-layer registry.
//
// File: UTF-8, one feature a line, '#' starts a comment; coordinates in
// 1e-5 degree; '_' in a name stands for a space.
//   point NAME X,Y [ALARM_METRES]
//   line NAME X,Y X,Y ...
//   area NAME X,Y X,Y ... [| X,Y X,Y ...]     the ring after '|' a hole
#ifndef MAPDEMO_USERLAYERFILE_H
#define MAPDEMO_USERLAYERFILE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapLayerInfo.h"
#include "sde/CMapView.h"
#include "sde/GeoStyle.h"

namespace mapdemo {

class UserLayerFile {
 public:
  /* Reads the file; false with a message for a missing file or a bad line. */
  bool Read(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) return Fail(error, "cannot read " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string kind, name, word;
      words >> kind >> name;
      std::replace(name.begin(), name.end(), '_', ' ');
      std::vector<std::vector<sde::ST_GEO_PTXY>> rings(1);
      std::vector<std::string> rest;
      while (words >> word) {
        if (word == "|") {
          rings.emplace_back();
          continue;
        }
        sde::ST_GEO_PTXY p{};
        char comma = 0;
        std::istringstream xy(word);
        if (xy >> p.x >> comma >> p.y && comma == ',' && xy.peek() == EOF)
          rings.back().push_back(p);
        else
          rest.push_back(word);
      }
      const std::string at = path + ":" + std::to_string(number) + ": ";
      if (name.empty()) return Fail(error, at + "a feature needs a kind and a name");
      if (kind == "point") {
        if (rings.size() != 1 || rings[0].size() != 1 || rest.size() > 1) return Fail(error, at + "point NAME X,Y [ALARM]");
        auto* p = new sde::CGIS_BaseFeaPoint;
        p->SetPoint(rings[0][0]);
        p->SetName(platform::Utf8ToWide(name).c_str());
        p->SetIcon(0x30002);
        p->SetPoiAlarmRadius(rest.empty() ? 0 : std::atoi(rest[0].c_str()));
        Add(2, p);
      } else if (kind == "line") {
        if (rings.size() != 1 || rings[0].size() < 2 || !rest.empty()) return Fail(error, at + "line NAME X,Y X,Y ...");
        auto* l = new sde::CGIS_BaseFeaLine;
        l->SetPointList(rings[0].data(), static_cast<int>(rings[0].size()));
        l->SetName(platform::Utf8ToWide(name).c_str());
        Add(1, l);
      } else if (kind == "area") {
        if (rings.size() > 2 || !rest.empty()) return Fail(error, at + "area NAME X,Y ... [| X,Y ...]");
        for (size_t r = 0; r < rings.size(); ++r) {
          std::vector<sde::ST_GEO_PTXY>& ring = rings[r];
          if (ring.size() < 3) return Fail(error, at + "a ring needs three points");
          if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
          // The hole runs against the outer ring, so the fill leaves it out
          // under either fill rule.
          if (r == 1 && (Area(ring) > 0) == (Area(rings[0]) > 0)) std::reverse(ring.begin(), ring.end());
          auto* a = new sde::CGIS_BaseFeaPoly;
          a->SetPointList(ring.data(), static_cast<int>(ring.size()));
          a->SetName(platform::Utf8ToWide(name).c_str());
          Add(0, a);
        }
      } else {
        return Fail(error, at + "unknown kind \"" + kind + "\" (point, line or area)");
      }
    }
    return true;
  }

  /* Registers the layers that hold features (areas, lines, points). */
  void Register(sde::CMapView& view) {
    static const uint32_t kColours[3] = {0x30B030, 0xC03000, 0x0000C0};  // 0x00BBGGRR: green, blue, red
    for (int k = 0; k < 3; ++k) {
      if (!m_layers[k]) continue;
      sde::CGIS_MapLayerInfo* info = m_layers[k]->GetLayerInfo();
      m_layers[k]->SetVisible(1);
      m_layers[k]->SetOpacity(k == 0 ? 160 : 255);
      info->SetMinGScale(0);
      info->SetMaxGScale(1e9f);
      info->SetMinAScale(0);
      info->SetMaxAScale(1e9f);
      info->SetBrush({kColours[k]});
      info->SetPen(sde::MakeGeoPen(0xFFFFFF, kColours[k], 3, 0));
      info->SetFont({0x000000, 0xFFFFFF, 14, 0x20});
      view.RegistUserMapLayer(m_layers[k].get());
    }
  }
  void Unregister(sde::CMapView& view) {
    for (auto& layer : m_layers)
      if (layer) view.UnregistUserMapLayer(layer.get());
  }
  ~UserLayerFile() {
    for (auto& layer : m_layers)
      if (layer) layer->ClearMapData();
  }

 private:
  static bool Fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
  }
  static double Area(const std::vector<sde::ST_GEO_PTXY>& ring) {
    double s = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
      s += static_cast<double>(ring[i].x) * ring[i + 1].y - static_cast<double>(ring[i + 1].x) * ring[i].y;
    return s;
  }
  void Add(int kind, sde::CGIS_BaseFea* fea) {
    if (!m_layers[kind]) m_layers[kind].reset(new sde::CGIS_MapLayer);
    m_layers[kind]->AddObject(fea);
    m_features.emplace_back(fea);
  }

  std::unique_ptr<sde::CGIS_MapLayer> m_layers[3];  // areas, lines, points
  std::vector<std::unique_ptr<sde::CGIS_BaseFea>> m_features;  // the layers do not own them
};

}  // namespace mapdemo

#endif  // MAPDEMO_USERLAYERFILE_H
