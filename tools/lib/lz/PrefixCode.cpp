#include "tools/lib/lz/PrefixCode.h"

#include <algorithm>
#include <vector>

namespace lz {

namespace {

// Plain Huffman depths by the two-queue method over symbols sorted by frequency.
void HuffmanDepths(const std::vector<std::pair<uint32_t, int>>& leaves, std::vector<int>& depth) {
  const int n = int(leaves.size());
  // Nodes 0..n-1 are leaves, n..2n-2 internal; parent links give the depths.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<int> parent(2 * n - 1, -1);
  for (int i = 0; i < n; i++) weight[i] = leaves[i].first;
  int leaf = 0, node = n, nextNode = n;
  auto takeSmallest = [&]() {
    if (leaf < n && (node >= nextNode || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  for (; nextNode < 2 * n - 1; nextNode++) {
    int a = takeSmallest();
    int b = takeSmallest();
    weight[nextNode] = weight[a] + weight[b];
    parent[a] = parent[b] = nextNode;
  }
  std::vector<int> nodeDepth(2 * n - 1, 0);
  for (int i = 2 * n - 3; i >= 0; i--) nodeDepth[i] = nodeDepth[parent[i]] + 1;
  depth.assign(nodeDepth.begin(), nodeDepth.begin() + n);
}

}  // namespace

void BuildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths) {
  std::vector<std::pair<uint32_t, int>> leaves;
  for (int s = 0; s < count; s++) {
    lengths[s] = 0;
    if (freq[s]) leaves.push_back({freq[s], s});
  }
  if (leaves.empty()) return;
  if (leaves.size() == 1) {
    lengths[leaves[0].second] = 1;
    return;
  }
  std::stable_sort(leaves.begin(), leaves.end());  // ascending frequency
  std::vector<int> depth;
  HuffmanDepths(leaves, depth);

  // Depths are non-increasing along ascending frequency; clamp, then restore the Kraft sum by
  // lengthening the deepest codes that still have room, rarest first.
  const int n = int(leaves.size());
  const uint64_t full = uint64_t(1) << maxLength;
  uint64_t kraft = 0;
  for (int i = 0; i < n; i++) {
    depth[i] = std::min(depth[i], maxLength);
    kraft += uint64_t(1) << (maxLength - depth[i]);
  }
  while (kraft > full) {
    // The rarest symbol whose code can still grow, at the greatest such depth.
    int pick = -1;
    for (int i = 0; i < n; i++)
      if (depth[i] < maxLength && (pick < 0 || depth[i] > depth[pick])) pick = i;
    kraft -= uint64_t(1) << (maxLength - depth[pick] - 1);
    depth[pick]++;
  }
  // Hand back slack to the most frequent symbols.
  for (int i = n - 1; i >= 0 && kraft < full; i--) {
    while (depth[i] > 1 && kraft + (uint64_t(1) << (maxLength - depth[i])) <= full) {
      kraft += uint64_t(1) << (maxLength - depth[i]);
      depth[i]--;
    }
  }
  for (int i = 0; i < n; i++) lengths[leaves[i].second] = uint8_t(depth[i]);
}

void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < count; s++) perLength[lengths[s]]++;
  perLength[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int l = 1; l < 16; l++) {
    code = (code + perLength[l - 1]) << 1;
    next[l] = code;
  }
  for (int s = 0; s < count; s++) codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
}

}  // namespace lz
