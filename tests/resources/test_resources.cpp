// The resource library as the program sees it: through its C interface only (plus the
// header-only order check that guards the string table at compile time).
#include "ResourceTables.h"
#include "kvdres.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies the lines of a menu out of the library. A negative count, as for an unknown menu id,
// gives an empty vector, so AreWellFormed can check menu(130).empty() instead of a return code; a
// count of zero is also empty.
std::vector<KvdMenuLine> menu(unsigned id) {
    const KvdMenuLine* lines = nullptr;
    const int n = kvdres_menu(id, &lines);
    return n < 0 ? std::vector<KvdMenuLine>{} : std::vector<KvdMenuLine>(lines, lines + n);
}

// Collects only lines with a nonzero id. Because the result is a set, a command listed twice
// counts once, so ProjectMenuOffersEveryCommand cannot detect repeats; AreWellFormed checks those.
std::set<unsigned> commandsOf(const std::vector<KvdMenuLine>& lines) {
    std::set<unsigned> ids;
    for (const auto& l : lines)
        if (l.id != 0)
            ids.insert(l.id);
    return ids;
}

// Maps the key text of each entry in accelerator table 128 to its command. emplace keeps the first
// entry for a repeated key, so a repeat makes the map smaller than the table. A count of -1 runs
// no iterations and gives an empty map.
std::map<std::string, unsigned> accelerators() {
    const KvdAccel* accels = nullptr;
    const int n = kvdres_accelerators(128, &accels);
    std::map<std::string, unsigned> byKeys;
    for (int i = 0; i < n; ++i)
        byKeys.emplace(accels[i].keys, accels[i].command);
    return byKeys;
}

// The printf conversions of a text in order ("%d(%s)" gives "ds"), "%%" skipped.
std::string conversions(const char* text) {
    // Example: "%-5d of %s%%". The first '%' skips "-5" and records 'd', "%s" records 's', and
    // "%%" records nothing, giving "ds". Only the first character after the flags, width and
    // precision is kept, so "%ld" gives "l".
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        while (*p && std::string_view("-+ #0123456789.").find(*p) != std::string_view::npos)
            ++p;
        // A lone '%' at the end adds nothing. Breaking here matters because the loop's own ++p
        // would otherwise step past the terminator.
        if (!*p)
            break;
        // For "%%", p stops on the second '%', which is not recorded. The loop's ++p then moves
        // past it, so it is not read as the start of another conversion.
        if (*p != '%')
            out += *p;
    }
    return out;
}

// Commands of the main frame, the document and the list view that a project menu offers.
const unsigned kProjectCommands[] = {57600, 57601, 57603, 57604, 57607, 57609, 57606, 32796, 32799,
                                     32800, 57616, 57665, 32774, 32787, 32775, 32776, 32777, 32778,
                                     32779, 32780, 32781, 32782, 32783, 32784, 32785, 32786, 32807,
                                     32772, 32788, 32789, 32821, 32790, 32791, 32793, 32792, 32805,
                                     32794, 32795, 59392, 59393, 32773, 32806, 32771, 57664};

} // namespace

// Besides every id in 61440..61582, the test checks ids just outside that span (61439 and 61583).
// The message range must therefore end exactly at both bounds, while a few ids elsewhere (128,
// 129, 61705) must still resolve.
TEST(ResourceStrings, EveryMessageIdHasAText) {
    EXPECT_EQ(kvdres_interface_version(), KVDRES_INTERFACE_VERSION);
    for (unsigned id = 61440; id <= 61582; ++id) {
        const char* text = kvdres_string(id);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_NE(text[0], '\0') << id;
    }
    for (unsigned id : {128u, 129u, 61705u})
        EXPECT_NE(kvdres_string(id), nullptr) << id;
    for (unsigned id : {0u, 61439u, 61583u, 65535u})
        EXPECT_EQ(kvdres_string(id), nullptr) << id;
}

TEST(ResourceStrings, KeepsTheExactMessageTexts) {
    const struct {
        unsigned id;
        const char* text;
    } cases[] = {
        {128, "Q770-Velmora V1.34"},
        {61458, "New Project"},
        {61464, "The station num is not empty!"},
        {61465, "The station num can't be more than 32!"},
        {61466, "The station num before'-' must be less than after '-'!"},
        {61467, "The station num can't be repeat!"},
        {61468, "Can't Open the Port!"},
        {61477, "CRC parity error!"},
        {61478, "TimeOut!"},
        {61479, "Communication error!"},
        {61533, "The value of parameter 10-00 and 10-01can't be same!"},
        {61540, "Online"},
        {61547, "     Status     "},
        {61548, "     Terminal    "},
        {61555, "Inverter's type may be not match you select type.Continue ?"},
    };
    // ASSERT_NE ends the test at the first missing id, so EXPECT_STREQ is never given a null
    // pointer.
    for (const auto& c : cases) {
        const char* text = kvdres_string(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

// Callers format these texts with fixed arguments; any other conversion (or a stray "%" in
// a plain message) would read arguments that are not there.
TEST(ResourceStrings, PrintfConversionsMatchTheirCallers) {
    // Any id with text that is not listed here must have no conversion at all, so a plain message
    // with a stray "%d" fails.
    const std::map<unsigned, std::string> expected = {
        {61462, "ss"},    {61480, "d"},  {61481, "d"},  {61482, "d"}, {61534, "d"},
        {61564, "sssss"}, {61565, "ss"}, {61569, "ds"}, {61572, "d"}, {61574, "ss"},
        {61600, "s"},     {61601, "s"},  {61602, "sd"},
        {61670, "ssss"},  {61671, "s"},  {61672, "s"},  {61673, "s"}, {61674, "s"},
    };
    // The scan goes past the message range up to 61800 so that texts such as 61600 and 61670 are
    // checked too. Ids with no text are skipped.
    for (unsigned id = 61440; id <= 61800; ++id) {
        const char* text = kvdres_string(id);
        if (!text)
            continue;
        const auto it = expected.find(id);
        EXPECT_EQ(conversions(text), it == expected.end() ? "" : it->second) << id;
    }
}

// An empty table passes. 1,7,5 fails because 5 follows 7. Two entries with id 5 fail even though
// their texts differ, so a repeated id is caught whatever its text is.
TEST(ResourceStrings, OrderCheckRejectsMisplacedAndRepeatedIds) {
    using kvd::res::StringEntry;
    EXPECT_TRUE(kvd::res::strictlyAscendingIds(std::array<StringEntry, 0>{}));
    EXPECT_TRUE(kvd::res::strictlyAscendingIds(std::array{StringEntry{1, ""}, StringEntry{5, ""}}));
    EXPECT_FALSE(kvd::res::strictlyAscendingIds(
        std::array{StringEntry{1, ""}, StringEntry{7, ""}, StringEntry{5, ""}}));
    EXPECT_FALSE(
        kvd::res::strictlyAscendingIds(std::array{StringEntry{5, "a"}, StringEntry{5, "b"}}));
}

// Menus 128, 129, 143 and 174 are each checked for nesting, text on commands and repeated command
// ids. Menu 130 must not exist.
TEST(ResourceMenus, AreWellFormed) {
    for (unsigned id : {128u, 129u, 143u, 174u}) {
        const auto lines = menu(id);
        ASSERT_FALSE(lines.empty()) << id;
        EXPECT_EQ(lines.front().depth, 0) << id;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            // A top-level line must carry text and no command id.
            if (l.depth == 0) {
                EXPECT_EQ(l.id, 0u) << id << " line " << i;
                EXPECT_NE(l.text, nullptr) << id << " line " << i;
            } else {
                // Deeper only by one level, and only below a line that opens a popup.
                const auto& prev = lines[i - 1];
                // Only a line with text and no id opens a popup. A line with id 0 and no text does
                // not, so nothing may be nested below it.
                const bool opensPopup = prev.id == 0 && prev.text != nullptr;
                // Example: depths 0,1,2,1 pass when the depth-1 line before the 2 opens a popup. 0
                // then 2 fails because the depth jumps two levels. Climbing back out to any
                // shallower depth is always allowed.
                EXPECT_TRUE(l.depth <= prev.depth || (l.depth == prev.depth + 1 && opensPopup))
                    << id << " line " << i;
            }
            if (l.id != 0) {
                EXPECT_NE(l.text, nullptr) << id << " line " << i;
            }
        }
        // Command ids must be unique across the whole menu, not just within one popup.
        std::set<unsigned> seen;
        for (const auto& l : lines)
            if (l.id != 0) {
                EXPECT_TRUE(seen.insert(l.id).second) << id << " repeats " << l.id;
            }
    }
    EXPECT_TRUE(menu(130).empty());
}

// Every listed command must appear somewhere in menu 129. Commands that are not in the list are
// allowed.
TEST(ResourceMenus, ProjectMenuOffersEveryCommand) {
    const auto offered = commandsOf(menu(129));
    for (unsigned cmd : kProjectCommands)
        EXPECT_TRUE(offered.count(cmd)) << cmd;
}

// An exact set comparison, so one missing or extra command fails. The order of the commands is not
// checked.
TEST(ResourceMenus, ReducedMenuOffersOnlyWhatWorksWithoutAProject) {
    const std::set<unsigned> expected = {57600, 57601, 57616, 57665, 32772,
                                         59392, 59393, 32773, 32771, 57664};
    EXPECT_EQ(commandsOf(menu(128)), expected);
}

TEST(ResourceMenus, GroupCommandsCarryTheGroupTitles) {
    const std::map<unsigned, std::string> expected = {
        {32774, "群组 00: 基本功能"},
        {32787, "群组 01: V/F 控制功能"},
        {32775, "群组 02: 电机参数"},
        {32776, "群组 03: 外部端子数字输入输出功能"},
        {32777, "群组 04: 外部端子模拟量输入输出功能"},
        {32778, "群组 05: 多段速功能"},
        {32779, "群组 06: 自动程序运转功能"},
        {32780, "群组 07: 启动停止控制功能"},
        {32781, "群组 08: 保护功能"},
        {32782, "群组 09: 通讯功能"},
        {32783, "群组 10: PID功能"},
        {32784, "群组 11: 辅助功能"},
        {32785, "群组 12: 监视功能"},
        {32786, "群组 13: 维护功能"},
        {32807, "Group F_:Basic parameter"},
    };
    // Only lines whose id is expected are collected. Comparing the whole maps catches both a
    // missing group command and a wrong title; if an id appeared twice, its later text would win.
    std::map<unsigned, std::string> found;
    for (const auto& l : menu(129))
        if (expected.count(l.id))
            found[l.id] = l.text;
    EXPECT_EQ(found, expected);
}

// The shortcut shown after "\t" must be the key that really sends the command.
TEST(ResourceMenus, ShownShortcutsMatchTheAccelerators) {
    const auto keys = accelerators();
    for (unsigned id : {128u, 129u}) {
        for (const auto& l : menu(id)) {
            // Popup titles and lines without text have no command to compare.
            if (!l.text || l.id == 0)
                continue;
            const std::string text = l.text;
            const auto tab = text.find('\t');
            if (tab == std::string::npos)
                continue;
            // The text after the tab must match an accelerator's key text exactly; for example,
            // "…\tCtrl+N" looks up "Ctrl+N". A shortcut that no accelerator has ends the test.
            const auto it = keys.find(text.substr(tab + 1));
            ASSERT_NE(it, keys.end()) << text;
            // The key must also send this line's command, so "Ctrl+N" shown on a line whose
            // command is not 57600 fails.
            EXPECT_EQ(it->second, l.id) << text;
        }
    }
}

// Fly-by help and tool tips come from the string with the command's id.
TEST(ResourceMenus, EveryCommandHasAPromptAndToolBarButtonsATip) {
    for (unsigned id : {128u, 129u, 143u, 174u})
        for (unsigned cmd : commandsOf(menu(id)))
            EXPECT_NE(kvdres_string(cmd), nullptr) << "menu " << id << " command " << cmd;
    // Both tool bars must exist, and each nonzero button needs a string with nonempty text on both
    // sides of a '\n'. "A\nB" passes, "\nB" fails the nl > 0 check, and "A\n" fails the nl + 1 <
    // size check.
    for (unsigned bar : {128u, 129u}) {
        const unsigned* commands = nullptr;
        const int n = kvdres_toolbar(bar, &commands);
        ASSERT_GT(n, 0) << bar;
        for (int i = 0; i < n; ++i) {
            if (commands[i] == 0)
                continue;
            const char* text = kvdres_string(commands[i]);
            ASSERT_NE(text, nullptr) << commands[i];
            const std::string s = text;
            const auto nl = s.find('\n');
            ASSERT_NE(nl, std::string::npos) << commands[i];
            EXPECT_GT(nl, 0u) << commands[i];
            EXPECT_LT(nl + 1, s.size()) << commands[i];
        }
    }
}

// Table 128 has 18 entries: 14 commands and 4 zeros for the separators, at fixed positions. Those
// 14 match the count that the image tests require.
TEST(ResourceToolBar, MainButtonsInOrderWithSeparators) {
    const unsigned* commands = nullptr;
    const int n = kvdres_toolbar(128, &commands);
    ASSERT_EQ(n, 18);
    const std::vector<unsigned> expected = {57600, 57601, 57603, 0,     57607, 57609,
                                            0,     32772, 32788, 32789, 32821, 0,
                                            32792, 32793, 32791, 32790, 0,     57664};
    EXPECT_EQ(std::vector<unsigned>(commands, commands + n), expected);
    // An unknown tool bar id gives -1, not 0.
    EXPECT_EQ(kvdres_toolbar(200, &commands), -1);
}

TEST(ResourceAccelerators, MainTable) {
    const KvdAccel* accels = nullptr;
    ASSERT_EQ(kvdres_accelerators(128, &accels), 14);
    const std::map<std::string, unsigned> expected = {
        {"Ctrl+N", 57600}, {"Ctrl+O", 57601},        {"Ctrl+S", 57603}, {"Ctrl+P", 57607},
        {"Ctrl+Z", 57643}, {"Alt+Backspace", 57643}, {"Ctrl+X", 57635}, {"Shift+Delete", 57635},
        {"Ctrl+C", 57634}, {"Ctrl+Insert", 57634},   {"Ctrl+V", 57637}, {"Shift+Insert", 57637},
        {"F6", 57680},     {"Shift+F6", 57681},
    };
    // Since emplace drops a repeated key, equality with this 14-entry map after a count of 14
    // proves that no key text occurs twice.
    EXPECT_EQ(accelerators(), expected); // also: no key sequence twice
    // Table 129 has no accelerators even though menu 129 exists.
    EXPECT_EQ(kvdres_accelerators(129, &accels), -1);
}

TEST(ResourceDialogs, CarryTheControlTexts) {
    const struct {
        unsigned dialog;
        unsigned control;
        const char* text;
    } cases[] = {
        {100, 0, "About Q770-Velmora"},
        {100, 1, "OK"},
        {100, 1001, "Q770-Velmora Version V1.34"},
        {138, 1, "连接"},
        {138, 2, "关闭"},
        {138, 1057, "端口:"},
        {138, 1060, "19200"},
        {138, 1064, "偶"},
        {138, 1066, "无"},
        {138, 1068, "2位"},
        {138, 1069, "断开"},
        {138, 1070, "站号:"},
        {138, 1071, "(单台或指定范围, 例如: 1,3,5-12)"},
        {138, 1093, "TCPIP:"},
        {138, 1095, "其他NX40"},
        {167, 1381, ""},
        {167, 1076, ""},
        {167, 1382, ""},
    };
    for (const auto& c : cases) {
        const KvdDialogText* texts = nullptr;
        const int n = kvdres_dialog(c.dialog, &texts);
        ASSERT_GT(n, 0) << c.dialog;
        const KvdDialogText* found = nullptr;
        // If a control id occurs more than once, found keeps the last entry with that id.
        for (int i = 0; i < n; ++i)
            if (texts[i].control == c.control)
                found = &texts[i];
        // The cases with "" require the control to be present with empty text; an absent control
        // fails here.
        ASSERT_NE(found, nullptr) << c.dialog << "/" << c.control;
        EXPECT_STREQ(found->text, c.text) << c.dialog << "/" << c.control;
    }
    const KvdDialogText* texts = nullptr;
    EXPECT_EQ(kvdres_dialog(999, &texts), -1);
}
