// The octree: each level splits a colour cube by one more bit of red, green and blue; leaves
// count pixels and sum their channels. When more leaves exist than colours are wanted, the
// deepest inner node is folded into a leaf that stands for all the colours below it.
#include "imaging/image/QvColorQuantizer.h"

#include <algorithm>
#include <functional>
#include <new>

CqvColorQuantizer::CqvColorQuantizer(int maxColors, int colorBits)
    : m_maxColors(std::clamp(maxColors, 1, 256)), m_colorBits(std::clamp(colorBits, 1, 8))
{
    m_reducible.assign(size_t(m_colorBits), -1);
}

int32_t CqvColorQuantizer::NewNode(int level)
{
    int32_t index;
    if (!m_freeNodes.empty()) {
        index = m_freeNodes.back();
        m_freeNodes.pop_back();
        m_nodes[size_t(index)] = Node();
    } else {
        index = int32_t(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node& node = m_nodes[size_t(index)];
    if (level == m_colorBits) {
        node.leaf = true;
        ++m_leafCount;
    } else {
        node.nextReducible = m_reducible[size_t(level)];
        m_reducible[size_t(level)] = index;
    }
    return index;
}

void CqvColorQuantizer::FreeNode(int32_t index) { m_freeNodes.push_back(index); }

int32_t CqvColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue)
{
    if (m_root < 0) m_root = NewNode(0);
    int32_t index = m_root;
    for (int level = 0;; ++level) {
        if (m_nodes[size_t(index)].leaf) {
            Node& leaf = m_nodes[size_t(index)];
            leaf.redSum += red;
            leaf.greenSum += green;
            leaf.blueSum += blue;
            ++leaf.pixelCount;
            return index;
        }
        const int shift = 7 - level;
        const int branch =
            (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        int32_t child = m_nodes[size_t(index)].child[branch];
        if (child < 0) {
            // NewNode may move the node array: look the parent up again afterwards.
            child = NewNode(level + 1);
            m_nodes[size_t(index)].child[branch] = child;
        }
        index = child;
    }
}

bool CqvColorQuantizer::ReduceTree()
{
    int level = m_colorBits - 1;
    while (level > 0 && m_reducible[size_t(level)] < 0) --level;
    const int32_t index = m_reducible[size_t(level)];
    if (index < 0) return false;

    Node& node = m_nodes[size_t(index)];
    m_reducible[size_t(level)] = node.nextReducible;
    int children = 0;
    // Every inner node below the deepest reducible level has been folded already, so the
    // children here are all leaves.
    for (int32_t& child : node.child) {
        if (child < 0) continue;
        const Node& leaf = m_nodes[size_t(child)];
        node.redSum += leaf.redSum;
        node.greenSum += leaf.greenSum;
        node.blueSum += leaf.blueSum;
        node.pixelCount += leaf.pixelCount;
        FreeNode(child);
        child = -1;
        ++children;
    }
    node.leaf = true;
    m_leafCount -= children - 1;
    return true;
}

void CqvColorQuantizer::Clear()
{
    m_nodes.clear();
    m_freeNodes.clear();
    m_reducible.assign(size_t(m_colorBits), -1);
    m_root = -1;
    m_leafCount = 0;
}

bool CqvColorQuantizer::ProcessImage(const CqvImageColor8* image)
{
    if (!image || !image->IsValid()) return false;
    try {
        for (int y = 0; y < image->height; ++y) {
            const CqvColorT<unsigned char>* row = image->Pixels(y);
            // Runs of one colour go to the leaf found for the run's first pixel, counted here
            // and added to the leaf at the run's end, before anything can fold that leaf away.
            int32_t lastLeaf = -1;
            CqvColorT<unsigned char> lastColour{};
            uint64_t run = 0;
            const auto endRun = [&] {
                if (lastLeaf < 0 || run == 0) return;
                Node& leaf = m_nodes[size_t(lastLeaf)];
                leaf.redSum += run * lastColour.red;
                leaf.greenSum += run * lastColour.green;
                leaf.blueSum += run * lastColour.blue;
                leaf.pixelCount += run;
                run = 0;
            };
            for (int x = 0; x < image->width; ++x) {
                const CqvColorT<unsigned char> c = row[x];
                if (lastLeaf >= 0 && c == lastColour) {
                    ++run;
                    continue;
                }
                endRun();
                lastLeaf = AddColor(c.red, c.green, c.blue);
                lastColour = c;
                if (m_leafCount > m_maxColors) {
                    while (m_leafCount > m_maxColors && ReduceTree()) {
                    }
                    lastLeaf = -1;
                }
            }
            endRun();
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    return true;
}

void CqvColorQuantizer::GetColorTable(CqvPaletteEntry* table) const
{
    if (!table || m_root < 0) return;
    int next = 0;
    const std::function<void(int32_t)> visit = [&](int32_t index) {
        const Node& node = m_nodes[size_t(index)];
        if (node.leaf) {
            const uint64_t n = std::max<uint64_t>(node.pixelCount, 1);
            CqvPaletteEntry& entry = table[next++];
            entry.red = uint8_t((node.redSum + n / 2) / n);
            entry.green = uint8_t((node.greenSum + n / 2) / n);
            entry.blue = uint8_t((node.blueSum + n / 2) / n);
            return;
        }
        for (const int32_t child : node.child)
            if (child >= 0) visit(child);
    };
    visit(m_root);
}
