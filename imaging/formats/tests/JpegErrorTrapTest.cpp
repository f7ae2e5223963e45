// The shared libjpeg error trap: a fatal error comes back to the caller's setjmp with the
// library's message at hand, warnings do not fail, and nothing is printed on stderr.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"
#include "testsupport/JpegTransformSupport.h"

namespace {

struct Session
{
    JpegErrorTrap trap{};
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~Session()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Decodes the whole picture; false when the library gave up.
bool DecodeAll(Session& s, const std::vector<uint8_t>& data, std::vector<uint8_t>& row)
{
    s.cinfo.err = InstallJpegErrorTrap(s.trap);
    if (setjmp(s.trap.jump)) return false;
    s.created = true;
    jpeg_create_decompress(&s.cinfo);
    jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_start_decompress(&s.cinfo);
    row.resize(size_t(s.cinfo.output_width) * size_t(s.cinfo.output_components));
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&s.cinfo, rows, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

TEST(JpegErrorTrap, FailuresReturnWithTheirMessageAndWarningsDoNotFail)
{
    const std::vector<uint8_t> valid = jpegtest::Encode(32, 16, jpegtest::Sampling::S420, 90);
    const std::vector<uint8_t> truncated(valid.begin(), valid.begin() + long(valid.size() * 2 / 3));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool decodes;
        bool warned;
        const char* message;  // part of the library's message for a failure
    } cases[] = {
        {"whole picture", valid, true, false, ""},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, false, false, "Not a JPEG file"},
        {"empty", {}, false, false, "Empty input file"},
        // A cut picture ends in a warning: the rows so far are kept, as any viewer shows them.
        {"cut short", truncated, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        Session session;
        std::vector<uint8_t> row;
        EXPECT_EQ(DecodeAll(session, c.data, row), c.decodes);
        const std::string message = JpegErrorText(reinterpret_cast<j_common_ptr>(&session.cinfo));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(session.trap.pub.num_warnings > 0, c.warned);
        if (!c.decodes) {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

}  // namespace
