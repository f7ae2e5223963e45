// Appends to the built installer the pack it is shipped with: the placeholder texts and a
// two-byte screensaver, which the show builder replaces when it fills a copy.
//   lumbra-installer-pack <program>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "installer/ScreensaverInstaller.h"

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
    installer::InstallerContent placeholders;
    placeholders.title = "pelorama setup";
    placeholders.question = "This will install pelorama. Do you wish to continue?";
    placeholders.fileName = "pelorama.scr";
    placeholders.success = "pelorama has been successfully installed!";
    placeholders.failure = "The installation failed. You may restart your computer and try again.";
    placeholders.saver = std::string(2, '\0');

    std::ofstream out(argv[1], std::ios::binary | std::ios::app);
    out << installer::BuildInstallerPack(placeholders, program.size());
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumbra-installer-pack: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
