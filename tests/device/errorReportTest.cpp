// The failure report: every code finds its own row (neighbours included), anything else the
// default row, and the one level-2 line carries name, context and description.
#include "deviceFixture.h"
#include "engine/gfxHostLog.h"

#include <algorithm>
#include <cstring>

namespace {

// The description is compared as a prefix, over the length of descriptionStart alone, so a row may
// fix the first sentence and leave the rest open.
struct ReportCase {
    uint32_t code;
    const char* name;
    const char* descriptionStart; // the description begins with this
};

// Chosen around the edges of the table: codes with a row stand next to neighbours without one,
// such as 0x887602B5 for DDERR_NEWMODE and 0x887602B6 for UNKNOWN, so a search that lands one row
// off is noticed. The first and last entries are the smallest and largest 32-bit values.
const ReportCase kReportCases[] = {
    {0x00000000, "DD_OK", "The request completed successfully."},
    {0x00000001, "UNKNOWN", "An unknown error occurred."},
    {0x80004001, "DDERR_UNSUPPORTED", ""},
    {0x80004002, "UNKNOWN", "An unknown error occurred."},
    {0x80004005, "DDERR_GENERIC", "There is an undefined error condition."},
    {0x800401F0, "DDERR_NOTINITIALIZED", ""},
    {0x8007000E, "DDERR_OUTOFMEMORY", ""},
    {0x80070057, "DDERR_INVALIDPARAMS", ""},
    {0x88760001, "UNKNOWN", "An unknown error occurred."},
    {0x88760005, "DDERR_ALREADYINITIALIZED", ""},
    {0x88760078, "DDERR_INVALIDMODE", "DirectDraw does not support the requested mode."},
    {0x88760096, "DDERR_INVALIDRECT", "The provided rectangle was invalid."},
    {0x887600B5, "DDERR_NOSTEREOHARDWARE", ""},
    {0x887600B6, "DDERR_NOSURFACELEFT", ""},
    {0x887600E1, "DDERR_NOEXCLUSIVEMODE",
     "The operation requires the application to have exclusive mode, but the application does not have "
     "exclusive mode."},
    {0x8876017C, "DDERR_OUTOFVIDEOMEMORY",
     "DirectDraw does not have enough display memory to perform the operation."},
    {0x887601AE, "DDERR_SURFACEBUSY",
     "Access to the surface is refused because the surface is locked by another thread."},
    {0x8876021C, "DDERR_WASSTILLDRAWING", kStillDrawingText},
    {0x8876021E, "DDERR_DDSCAPSCOMPLEXREQUIRED", "New for DirectX 7.0. "},
    {0x8876024A, "DDERR_NODC", ""},
    {0x8876024B, "DDERR_WRONGMODE",
     "This surface cannot be restored because it was created in a different mode."},
    {0x887602B2, "DDERR_MOREDATA", ""},
    {0x887602B3, "DDERR_EXPIRED", ""},
    {0x887602B4, "DDERR_TESTFINISHED", "New for DirectX 7.0. "},
    {0x887602B5, "DDERR_NEWMODE", "New for DirectX 7.0. "},
    {0x887602B6, "UNKNOWN", "An unknown error occurred."},
    {0x887602B8, "DDERR_NOMONITORINFORMATION", "New for DirectX 7.0. "},
    {0x887602B9, "DDERR_NODRIVERSUPPORT",
     "New for DirectX 7.0. Testing cannot proceed because the display adapter driver does not enumerate "
     "refresh rates."},
    {0x887602BA, "UNKNOWN", "An unknown error occurred."},
    {0x887602BB, "DDERR_DEVICEDOESNTOWNSURFACE",
     "Surfaces created by one DirectDraw device cannot be used directly by another DirectDraw device."},
    {0x887602BC, "UNKNOWN", "An unknown error occurred."},
    {0xFFFFFFFF, "UNKNOWN", "An unknown error occurred."},
};

// The parts of one report line: "DirectDraw: NAME: ^C00FF00CONTEXT^c\n...DESCRIPTION\f".
struct ParsedReport {
    std::string name, context, description;
};

// Cuts the line at its fixed markers. A line of another shape gives three empty strings, which the
// tests notice because an empty name or description fails their checks.
ParsedReport parse(const std::string& line) {
    ParsedReport parsed;
    const std::string head = "DirectDraw: ";
    const size_t nameEnd = line.find(": ^C00FF00", head.size());
    // If the name's end was not found, this search starts at npos and finds nothing either, so the
    // check below covers both. There line.back() is reached only once the head has matched and the
    // line cannot be empty.
    const size_t contextEnd = line.find("^c\n...", nameEnd);
    if (line.compare(0, head.size(), head) != 0 || nameEnd == std::string::npos ||
        contextEnd == std::string::npos || line.back() != '\f')
        return parsed;
    // In "DirectDraw: UNKNOWN: ^C00FF00x^c\n...Text\f" the name runs from 12 to 19, the context
    // starts at 19 + 10 = 29 and ends at 30, and the description starts at 30 + 6 = 36. The line
    // has 41 characters, so 41 - 1 - 36 = 4 are taken and the form feed is left out.
    parsed.name = line.substr(head.size(), nameEnd - head.size());
    const size_t contextStart = nameEnd + std::strlen(": ^C00FF00");
    parsed.context = line.substr(contextStart, contextEnd - contextStart);
    const size_t descriptionStart = contextEnd + std::strlen("^c\n...");
    parsed.description = line.substr(descriptionStart, line.size() - 1 - descriptionStart);
    return parsed;
}

using ErrorReportTest = DeviceTest;

TEST_F(ErrorReportTest, EachCodeFindsItsRowAndOthersTheDefault) {
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        gfxHostLog::clearCapture();
        const HRESULT code = static_cast<HRESULT>(c.code);
        EXPECT_EQ(Device::_reportError(code, "where()"), code);
        const auto& log = gfxHostLog::captured();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, 2);
        const ParsedReport parsed = parse(log[0].text);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.context, "where()");
        EXPECT_EQ(parsed.description.compare(0, std::strlen(c.descriptionStart), c.descriptionStart), 0)
            << parsed.description;
        EXPECT_FALSE(parsed.description.empty());
    }
}

// A wrong row found by the search would show as two codes sharing a name.
TEST_F(ErrorReportTest, CodesOfTheFacilityNeverShareARow) {
    std::vector<std::string> names;
    // Walks the 1024 codes from 0x88760000 to 0x887603FF. Codes without a row all answer UNKNOWN
    // and are passed over; a search that stopped at a neighbour's row would bring that neighbour's
    // name a second time.
    for (uint32_t code = 0x88760000; code < 0x88760400; ++code) {
        gfxHostLog::clearCapture();
        Device::_reportError(static_cast<HRESULT>(code), "");
        // at(0) throws if nothing was logged, which fails the test instead of reading beyond the
        // vector.
        const std::string name = parse(gfxHostLog::captured().at(0).text).name;
        ASSERT_FALSE(name.empty()) << std::hex << code;
        if (name == "UNKNOWN") continue;
        for (const std::string& seen : names)
            ASSERT_NE(seen, name) << std::hex << code;
        names.push_back(name);
    }
    // A table that answered UNKNOWN to everything would have passed the loop without one
    // comparison.
    EXPECT_FALSE(names.empty());
}

// Every row of the table as _reportError reports it: the general codes and DirectDraw's facility.
std::vector<ParsedReport> everyRow() {
    // These six lie outside the range of the loop and have to be named. kReportCases gives each of
    // them a row, so 112 of the 118 rows expected below come from the loop.
    std::vector<uint32_t> codes = {0x00000000, 0x80004001, 0x80004005, 0x800401F0, 0x8007000E, 0x80070057};
    for (uint32_t code = 0x88760000; code < 0x88760400; ++code)
        codes.push_back(code);
    std::vector<ParsedReport> rows;
    for (uint32_t code : codes) {
        gfxHostLog::clearCapture();
        Device::_reportError(static_cast<HRESULT>(code), "");
        ParsedReport row = parse(gfxHostLog::captured().at(0).text);
        if (row.name != "UNKNOWN") rows.push_back(row);
    }
    return rows;
}

// A sentence ends in a full stop followed by a blank or the end of the text, so the "7.0." of
// "New for DirectX 7.0. " closes a sentence of its own.
int sentences(const std::string& text) {
    // In "New for DirectX 7.0. Testing ends." the stop inside 7.0 is followed by a digit and
    // passed over, the next by a blank and the last by the end, which makes 2.
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' ')) ++count;
    return count;
}

// The texts that no quotation fixes still keep the table's character: one to three English
// sentences of 8-bit text, eleven rows of more than one, five marked as new for DirectX 7.0, and the
// two mode-test results the longest.
TEST_F(ErrorReportTest, DescriptionsKeepTheTablesCharacter) {
    const std::vector<ParsedReport> rows = everyRow();
    // Fatal, because byLength[0] and byLength[1] are read at the end without a check of their own.
    ASSERT_EQ(rows.size(), 118u);
    const std::string newMark = "New for DirectX 7.0. ";
    std::vector<std::string> marked, longest;
    int several = 0;
    for (const ParsedReport& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string& text = row.description;
        // back() on an empty string is undefined, so an empty text has to end the test here.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '.');
        const int count = sentences(text);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 3);
        if (count > 1) ++several;
        if (text.compare(0, newMark.size(), newMark) == 0) marked.push_back(row.name);
        for (char c : text) {
            // Converted first because char may be signed, and 0x96 would then be a negative number
            // that never equals 0x96.
            const unsigned char byte = static_cast<unsigned char>(c);
            const bool plain = byte >= 0x20 && byte < 0x7F;
            // The one character outside ASCII: the en dash of Windows-1252.
            EXPECT_TRUE(plain || (byte == 0x96 && row.name == "DDERR_NOVSYNCHW")) << static_cast<int>(byte);
        }
    }
    EXPECT_EQ(several, 11);
    // The order counts too: everyRow goes up through the codes, so the names stand by ascending
    // code, from 0x8876021E to 0x887602B9.
    EXPECT_EQ(marked,
              (std::vector<std::string>{"DDERR_DDSCAPSCOMPLEXREQUIRED", "DDERR_TESTFINISHED", "DDERR_NEWMODE",
                                        "DDERR_NOMONITORINFORMATION", "DDERR_NODRIVERSUPPORT"}));
    // A copy is sorted. std::sort keeps no order among equal lengths, so the names are fixed only
    // while the two longest texts differ in length.
    std::vector<ParsedReport> byLength = rows;
    std::sort(byLength.begin(), byLength.end(), [](const ParsedReport& a, const ParsedReport& b) {
        return a.description.size() > b.description.size();
    });
    EXPECT_EQ((std::vector<std::string>{byLength[0].name, byLength[1].name}),
              (std::vector<std::string>{"DDERR_NEWMODE", "DDERR_TESTFINISHED"}));
}

TEST_F(ErrorReportTest, WholeLineForALostSurface) {
    EXPECT_EQ(Device::_reportError(DDERR_SURFACELOST, "clearFrame()"), static_cast<HRESULT>(0x887601C2));
    EXPECT_EQ(capturedLog(), std::vector<std::string>{
                                 report("DDERR_SURFACELOST", "clearFrame()",
                                        "Access to the surface is refused because the surface memory is "
                                        "gone. Call the IDirectDrawSurface7::Restore method on this "
                                        "surface to restore the memory associated with it.")});
}

TEST_F(ErrorReportTest, EmptyContextLeavesTheColourEmpty) {
    Device::_reportError(DDERR_GENERIC, "");
    EXPECT_EQ(capturedLog(),
              std::vector<std::string>{logEntry(
                  2, "DirectDraw: DDERR_GENERIC: ^C00FF00^c\n...There is an undefined error condition.\f")});
}

TEST_F(ErrorReportTest, VerticalBlankTextCarriesTheSingleDashByte) {
    Device::_reportError(DDERR_NOVSYNCHW, "x");
    const std::string description = parse(gfxHostLog::captured().at(0).text).description;
    // The dash is the single byte 0x96 with no blanks around it; the UTF-8 form has three bytes
    // and would not match.
    EXPECT_EQ(description, std::string("There is no hardware support for vertical blank") + '\x96' +
                               "synchronized operations.");
}

} // namespace
