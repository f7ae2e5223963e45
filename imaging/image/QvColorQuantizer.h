// Octree colour quantizer: chooses at most a given number of representative colours (up to
// 256) for an 8-bit colour picture; the ditherer builds GIF palettes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image/QvImage.h"

// One palette entry as palettes are laid out in memory: blue, green, red and an unused byte.
struct CqvPaletteEntry
{
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

class CqvColorQuantizer
{
public:
    // maxColors is held to 1..256 and colorBits (how many high bits of each channel tell
    // colours apart) to 1..8.
    CqvColorQuantizer(int maxColors, int colorBits);

    // Adds every pixel of the picture to the tree, merging the closest colours whenever more
    // than maxColors would remain. Several pictures may be added in turn. False for a null or
    // pixel-less picture, and false with the tree emptied when memory runs out.
    bool ProcessImage(const CqvImageColor8* image);
    // The number of colours the tree holds now (at most maxColors).
    int GetColorCount() const { return m_leafCount; }
    // Writes GetColorCount() entries, each the mean of the pixels it stands for (rounded), in
    // tree order; the entries after them are left alone.
    void GetColorTable(CqvPaletteEntry* table) const;

private:
    struct Node
    {
        uint64_t redSum = 0;
        uint64_t greenSum = 0;
        uint64_t blueSum = 0;
        uint64_t pixelCount = 0;
        int32_t child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int32_t nextReducible = -1;
        bool leaf = false;
    };

    int32_t NewNode(int level);
    void FreeNode(int32_t index);
    // Returns the leaf that now counts the colour.
    int32_t AddColor(uint8_t red, uint8_t green, uint8_t blue);
    void Clear();
    // False when nothing is left to fold.
    bool ReduceTree();

    int m_maxColors;
    int m_colorBits;
    int m_leafCount = 0;
    int32_t m_root = -1;
    std::vector<Node> m_nodes;
    std::vector<int32_t> m_freeNodes;
    // Per level, a list (through nextReducible) of the inner nodes that can be merged.
    std::vector<int32_t> m_reducible;
};
