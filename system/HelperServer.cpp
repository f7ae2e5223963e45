/*
 * Answers text requests with the system helper's objects. ServeRequests gathers a line, has it
 * decoded and passes it to Dispatch, whose reply goes back as one line with code, data and error.
 * The first two fields of a request name an object and a method, the rest are arguments. Objects
 * other than the system helper must be asked for first; they then stay between requests, so a key
 * opened by one request is still open for the next.
 */
#include "system/HelperServer.h"

#include "platform/SystemHelperWire.h"

#include <string>
#include <vector>

using namespace sysapi;

namespace syshelper {

namespace {

struct Reply
{
    int32_t code = kInvalidArgument;
    std::string data;
    std::string error;
};

// The working objects, made once as the program asks for them.
struct Objects
{
    std::unique_ptr<IRegistryHelper> registry;
    std::unique_ptr<IStiHelper> stillImage;
    std::unique_ptr<IWiaHelper> wia;
};

// Asks the system helper for one of its objects, kept in slot.
template <typename Interface>
Reply Make(ISystemHelper& helper, std::unique_ptr<Interface>& slot,
           int32_t (ISystemHelper::*getter)(std::unique_ptr<Interface>*))
{
    const int32_t code = (helper.*getter)(&slot);
    // A getter that reports kOk but leaves the slot empty becomes kFailed; other codes pass
    // unchanged.
    return {slot || code != kOk ? code : kFailed, {}, helper.LastError()};
}

// The call that yields code is an argument, so it has finished before the body reads LastError,
// and the text belongs to that call.
Reply Answer(const IHelperObject& object, int32_t code) { return {code, {}, object.LastError()}; }

Reply Dispatch(ISystemHelper& helper, Objects& objects, const std::vector<std::string>& request)
{
    // Arguments start at request[2]: in "reg Initialize HKCR\.jpg 2", arg(1) is request[3], "2". A
    // missing argument reads as empty text, and none is static because the lambda returns a
    // reference.
    const auto arg = [&](size_t i) -> const std::string& {
        static const std::string none;
        return i + 2 < request.size() ? request[i + 2] : none;
    };
    if (request.size() < 2) return {kInvalidArgument, {}, "malformed request"};
    const std::string& object = request[0];
    const std::string& method = request[1];
    if (object == "system") {
        if (method == "Hello") return {kOk, {}, {}};
        if (method == "GetRegistryHelper")
            return Make(helper, objects.registry, &ISystemHelper::GetRegistryHelper);
        if (method == "GetStiHelper")
            return Make(helper, objects.stillImage, &ISystemHelper::GetStiHelper);
        if (method == "GetWiaHelper")
            return Make(helper, objects.wia, &ISystemHelper::GetWiaHelper);
    } else if (object == "reg" && objects.registry) {
        IRegistryHelper& reg = *objects.registry;
        if (method == "Initialize") {
            // Text that is no number leaves -1, which Initialize rejects as an unknown mode, so
            // the exception does not end the server.
            int mode = -1;
            try {
                mode = std::stoi(arg(1));
            } catch (const std::exception&) {
            }
            return Answer(reg, reg.Initialize(arg(0), mode));
        }
        if (method == "GetStringValue") {
            Reply reply;
            reply.code = reg.GetStringValue(arg(0), &reply.data);
            reply.error = reg.LastError();
            return reply;
        }
        if (method == "SetStringValue") return Answer(reg, reg.SetStringValue(arg(0), arg(1)));
        if (method == "DeleteValue") return Answer(reg, reg.DeleteValue(arg(0)));
        if (method == "DeleteKey") return Answer(reg, reg.DeleteKey(arg(0)));
        if (method == "SetPasswordValue") return Answer(reg, reg.SetPasswordValue(arg(0), arg(1)));
    } else if (object == "sti" && objects.stillImage) {
        IStiHelper& sti = *objects.stillImage;
        if (method == "Register") return Answer(sti, sti.Register(arg(0), arg(1), arg(2), arg(3)));
        if (method == "Unregister") return Answer(sti, sti.Unregister(arg(0)));
        if (method == "KeepRegistryUpdated")
            return Answer(sti, sti.KeepRegistryUpdated(arg(0), arg(1), arg(2)));
    } else if (object == "wia" && objects.wia) {
        IWiaHelper& wia = *objects.wia;
        if (method == "Register") return Answer(wia, wia.Register(arg(0), arg(1), arg(2), arg(3)));
        if (method == "Unregister")
            return Answer(wia, wia.Unregister(arg(0), arg(1), arg(2), arg(3)));
    } else if (object == "reg" || object == "sti" || object == "wia") {
        // Reached when the object is known but its slot is still empty. An unknown method of a
        // held object falls through to the last line instead.
        return {kNotConnected, {}, "the " + object + " helper was not asked for"};
    }
    return {kInvalidArgument, {}, "unknown request " + object + " " + method};
}

}  // namespace

void ServeRequests(ISystemHelper& helper, std::FILE* in, std::FILE* out)
{
    Objects objects;
    std::string line;
    // Reading by character sets no fixed limit on line length; a request is answered only once its
    // newline has come.
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        const Reply reply = Dispatch(helper, objects, platform::DecodeHelperLine(line));
        line.clear();
        const std::string answer =
            platform::EncodeHelperLine({std::to_string(reply.code), reply.data, reply.error});
        std::fputs(answer.c_str(), out);
        std::fputc('\n', out);
        // Without the flush the reply could sit in the buffer while the program waits for it.
        std::fflush(out);
    }
}

}  // namespace syshelper
