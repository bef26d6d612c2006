// The road graph of the road network file (data.a12) from the model's
// roads: routable ways split at every node two of them share and at sheet
// edges (border-node pairs, each node carrying the other side's road as
// its partner), numbered per sheet through levels 4 to 0, with node road
// lists and the four connection lists of every road, turn types from the
// angle between the roads, toll bits, turn restrictions as missing
// connections; grades, direction and type bits from the road tags, traffic
// light and roundabout exit marks on the nodes.  Roads closed to motor
// vehicles are left out.  Laid out by NetworkWriter.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "NetworkWriter.h"
#include "Plan.h"
#include "Rules.h"
#include "Text.h"

namespace mapmaker {

struct RoadGraph {
  std::vector<NetBlockRec> blocks;      // one per sheet, index = sheet id
  std::vector<NetTreeNode> tree;        // the sheet tree's inner nodes
  std::array<std::vector<uint16_t>, 5> groups;
  std::vector<NetRoadOrigin> origins;  // every road, in numbering order per sheet
};

// The network file's tree of the sheet quadtree: its inner nodes, with the
// leaves as block children (a tree of one leaf gives one node).
std::vector<NetTreeNode> NetworkTree(const std::vector<TreeNode>& tree);

// Level of a road class (0 best): 4 for classes 0-2, 3 for 3, 2 for 4,
// 1 for 5-6, 0 for 7-8.
int LevelOfClass(int roadClass);

// `divided` (rules/road-tags.tsv) decides which one-way roads are marked
// as divided carriageways; the default marks none.
RoadGraph BuildRoadGraph(const Model& model, const DataSetPlan& plan, Cp936Encoder& enc, BuildLog& log,
                         const Rules::Divided& divided = {});

// The national file of the graph with the plan's version words.
std::vector<uint8_t> WriteNationalRoadNetwork(const RoadGraph& graph, const Versions& versions);

// The local layout of the base-map profile: levels 3-4 of every block in
// basemap/data.a12, levels 0-2 in each set's data.a12, in the order of the
// set's block list (data.f1's level 0).  A block no set lists keeps only
// levels 3-4: `LocalView` clears the rest (and says so in the log), so that
// the graph and its dump are what the files hold.
RoadGraph LocalView(const RoadGraph& graph, const std::vector<BaseMapSet>& sets, BuildLog& log);
std::vector<uint8_t> WriteBaseRoadNetwork(const RoadGraph& local, const Versions& versions);
std::vector<uint8_t> WriteSetRoadNetwork(const RoadGraph& local, const Versions& versions,
                                         const std::vector<uint32_t>& blocks);
// A set's file in short: its blocks in file order with road and node
// counts of levels 0-2 (the roads themselves are in the base file's dump).
nlohmann::json SetRoadNetworkJson(const RoadGraph& local, const std::vector<uint32_t>& blocks);

// Every road with its cost inputs, every connection, border pairs (the
// oracle the decoders are compared with).
nlohmann::json RoadGraphJson(const RoadGraph& graph);

}  // namespace mapmaker
