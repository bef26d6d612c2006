/*
 * PoiBlocks.h — the hand-written POI record decoder of the search
 * benchmarks, reading a record as the engine's load by offset reads it and
 * decoding it with the block its directory position names (the data set's
 * breadth directory), as the engine does.
 */
#ifndef BENCH_POIBLOCKS_H
#define BENCH_POIBLOCKS_H

#include <unistd.h>

#include <vector>

#include "../engine/mapdata/records/tests/PoiRecord.h"
#include "search/data/CQueryDataMng.h"

namespace poi_blocks {

/* One block per entry of the breadth directory. */
inline std::vector<poi_record::Block> Blocks(sde::CQueryDataMng* mng) {
  std::vector<poi_record::Block> blocks;
  const sde::ST_BreadthDirEntry* dir = mng ? mng->GetBreadthDir() : nullptr;
  const sde::ST_PoiHeader* header = mng ? mng->GetPoiHeader() : nullptr;
  for (uint32_t i = 0; dir && header && i < header->nBreadthCount; ++i) {
    poi_record::Block b;
    b.baseX = dir[i].nBaseX;
    b.baseY = dir[i].nBaseY;
    b.firstWord = dir[i].nBreadthId;
    blocks.push_back(b);
  }
  return blocks;
}

/* The record at `offset`: 512 bytes, the whole window when it runs past
 * them; its directory position (the 16 bits after the flags and the area)
 * picks the block.  False when a read or the decoding fails. */
inline bool ReadAt(int fd, uint32_t offset, std::vector<unsigned char>& window,
                   const std::vector<poi_record::Block>& blocks, poi_record::Poi& poi) {
  ssize_t got = ::pread(fd, window.data(), 512, offset);
  if (got < 8) return false;
  const unsigned pos = window[6] | window[7] << 8;
  const poi_record::Block block = pos < blocks.size() ? blocks[pos] : poi_record::Block();
  if (poi_record::DecodeBytes(window.data(), static_cast<size_t>(got), block, poi)) return true;
  got = ::pread(fd, window.data(), window.size(), offset);
  return got > 0 && poi_record::DecodeBytes(window.data(), static_cast<size_t>(got), block, poi);
}

// The same two tries over a file already in memory (the engine reads a
// mapped data file in place, so its peer must not pay a read per record).
inline bool DecodeIn(const std::vector<unsigned char>& file, uint32_t offset, size_t windowSize,
                     const std::vector<poi_record::Block>& blocks, poi_record::Poi& poi) {
  if (offset >= file.size() || file.size() - offset < 8) return false;
  const unsigned char* at = file.data() + offset;
  const size_t left = file.size() - offset;
  const unsigned pos = at[6] | at[7] << 8;
  const poi_record::Block block = pos < blocks.size() ? blocks[pos] : poi_record::Block();
  if (poi_record::DecodeBytes(at, left < 512 ? left : 512, block, poi)) return true;
  return poi_record::DecodeBytes(at, left < windowSize ? left : windowSize, block, poi);
}

}  // namespace poi_blocks

#endif  // BENCH_POIBLOCKS_H
