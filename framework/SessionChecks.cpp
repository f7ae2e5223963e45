/*
 * Probes the display and the buses before a program depends on them, and reports trouble in one
 * line. DisplayUsableBeforeQt decides whether the program can go on, while the two bus functions
 * switch off a silent bus and let the run continue. Their lines come from StartText, which falls
 * back to English, and go out through SayLine. All this must run before the QApplication is
 * created: Qt reads the platform variable set here at that point.
 */
#include "framework/SessionChecks.h"

#include <cstdio>
#include <cstdlib>

#include "framework/QvLocalization.h"
#include "platform/Display.h"
#include "platform/SessionBus.h"
#include "resources/TextIds.h"

namespace {

// The text of id in the current resources, else the English one, with %s filled in.
std::string StartText(uint32_t id, const char* english, const std::string& value = {})
{
    // An empty result counts as a missing text, so the line is still said when the resources have
    // none.
    std::string format = LoadResString(id);
    if (format.empty()) format = english;
    return FormatStringStd(format, value);
}

void SayLine(const std::string& program, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace

StartLineTexts StandAloneStartTexts()
{
    return {IDS_PROGRAM_NO_DISPLAY_SET, IDS_PROGRAM_DISPLAY_REFUSED, IDS_PROGRAM_DISPLAY_SILENT,
            IDS_PROGRAM_PLATFORM_MISSING, IDS_PROGRAM_BUS_SILENT};
}

bool DisplayUsableBeforeQt(const std::string& program, int argc, char** argv,
                           const StartLineTexts& texts, bool offscreenWithout)
{
    const platform::DisplayProbe probe =
        platform::ProbeDisplay(platform::PlatformArgument(argc, argv));
    // These two answers let the program go on without a word. Any other one leads to the offscreen
    // platform or to a printed line.
    if (probe.answer == platform::DisplayAnswer::Answers ||
        probe.answer == platform::DisplayAnswer::NotNeeded)
        return true;
    // A -platform argument would win over the variable.
    if (offscreenWithout && platform::PlatformArgument(argc, argv).empty()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The variable now overrides whatever QT_QPA_PLATFORM held, and child processes started
        // later inherit it.
        return true;
    }
    // A caller that passed offscreenWithout also gets here when the command line names a platform.
    // It then gets the printed line and false like the others.
    switch (probe.answer) {
        case platform::DisplayAnswer::Silent:
            SayLine(program, StartText(texts.displaySilent,
                                       "The display %s takes the connection but does not "
                                       "answer, so no window can be shown.",
                                       probe.name));
            break;
        case platform::DisplayAnswer::Refuses:
            SayLine(program, StartText(texts.displayRefused,
                                       "The display %s cannot be opened (nothing listens "
                                       "there, or it does not let this user in), so no window "
                                       "can be shown.",
                                       probe.name));
            break;
        case platform::DisplayAnswer::Missing:
            SayLine(program, StartText(texts.platformMissing,
                                       "Qt is told (QT_QPA_PLATFORM or -platform) to use its "
                                       "platform %s, which is not installed, so no window can "
                                       "be shown.",
                                       probe.name));
            break;
        // The remaining answers have no display to name, so no value is passed and the text has no
        // %s.
        default:
            SayLine(program, StartText(texts.noDisplay,
                                       "No display is set (DISPLAY is empty), so no window can "
                                       "be shown."));
            break;
    }
    return false;
}

bool LeaveSilentSessionBus(const std::string& program, const StartLineTexts& texts)
{
    const platform::BusProbe probe = platform::ProbeSessionBus();
    // Only silence is acted on. Any other answer returns true, so true does not mean that the bus
    // can be used.
    if (probe.answer != platform::BusAnswer::Silent) return true;
    // The probe was taken before the switch, so the line below can still name the address.
    platform::SwitchOffSessionBus();
    SayLine(program, StartText(texts.busSilent,
                               "The session bus %s takes the connection but does not answer, "
                               "so this run goes without it: the desktop's services reached "
                               "through it, accessibility among them, are not used.",
                               probe.address));
    return false;
}

// The text number comes in directly because StartLineTexts has no entry for this bus. As with the
// session bus, false means it was switched off, not that the program must end.
bool LeaveSilentSystemBus(const std::string& program, uint32_t text)
{
    const platform::BusProbe probe = platform::ProbeSystemBus();
    if (probe.answer != platform::BusAnswer::Silent) return true;
    platform::SwitchOffSystemBus();
    SayLine(program, StartText(text,
                               "The system bus %s takes the connection but does not answer, so "
                               "this run goes without it.",
                               probe.address));
    return false;
}
