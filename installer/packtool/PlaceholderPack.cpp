// Appends to the built installer the pack it is shipped with: the placeholder texts and a
// two-byte screensaver, which the show builder replaces when it fills a copy.
//   lumbra-installer-pack <program>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "main/media/ResourcePack.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumbra-installer-pack <program>\n");
        return 2;
    }
    std::string program;
    {
        std::ifstream in(argv[1], std::ios::binary);
        program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "lumbra-installer-pack: %s cannot be read\n", argv[1]);
            return 1;
        }
    }
    std::array<std::string, 16> texts;
    texts[101 % 16] = "This will install pelorama. Do you wish to continue?";
    texts[102 % 16] = "pelorama.scr";
    texts[103 % 16] = "pelorama has been successfully installed!";
    texts[104 % 16] = "The installation failed. You may restart your computer and try again.";
    std::array<std::string, 16> titleBlock;
    titleBlock[57344 % 16] = "pelorama setup";

    constexpr uint16_t kStringType = 6;
    constexpr uint16_t kRawDataType = 10;
    media::ResourceTree tree;
    const auto add = [&tree](uint16_t type, uint16_t id, std::string data) {
        media::ResourceRecord record;
        record.type = media::ResourceKey(type);
        record.name = media::ResourceKey(id);
        record.language = media::kShowLanguage;
        record.data = std::move(data);
        tree.records.push_back(std::move(record));
    };
    add(kStringType, media::StringBlockOf(101), media::EncodeStringBlock(texts));
    add(kStringType, media::StringBlockOf(57344), media::EncodeStringBlock(titleBlock));
    add(kRawDataType, 129, std::string(2, '\0'));

    std::ofstream out(argv[1], std::ios::binary | std::ios::app);
    out << media::BuildPack(tree, program.size());
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumbra-installer-pack: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
