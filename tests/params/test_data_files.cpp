/*
 * Checks the shipped data files and the readers that parse them. The parameter file must load,
 * match the catalogue and hold values in range and in their own format. Its list descriptions may
 * name only values whose text starts with a page option, which misnamedValues finds. The
 * initial-value file must fit every model, and the model file must follow ModelTable order.
 * factoryRegisterValues must give one in-range word per spec for each model and region, and an
 * error with no words for bad folders. TempFolder gives each file-based case its own directory,
 * removed when the case ends.
 */
#include "CatalogueEntryOf.h"
#include "params/DataFiles.h"
#include "params/ModelTable.h"
#include "params/PageTable.h"
#include "params/ValueText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace kvd;

namespace {

// KVD_DATA_DIR is a macro the build must define; every shipped-file test reads from this folder.
const std::filesystem::path kDataDir = KVD_DATA_DIR;

// A folder of fixture files, removed with the fixture.
class TempFolder {
public:
    TempFolder() {
        // The process id and a per-process counter keep folders apart, both when one test makes
        // several (the bad-folder test makes five) and when test processes run at once.
        path_ = std::filesystem::temp_directory_path() /
                ("kvd-params-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(std::string_view name, std::string_view text) const {
        // Binary mode writes the bytes as given, with no newline translation.
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    void copyFromData(std::string_view name) const {
        // copy_file with default options throws if the source is missing or the target already
        // exists.
        std::filesystem::copy_file(kDataDir / name, path_ / name);
    }

private:
    // One counter is shared by all instances, so each folder name within a process differs.
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

std::vector<ParamGroup> shippedGroups() {
    std::string error;
    // Only EXPECT can be used here, because ASSERT needs a void function; on failure the empty
    // vector makes callers' loops run zero times.
    auto groups = loadParamData(kDataDir / kParamDataFileName, &error);
    EXPECT_TRUE(groups) << error;
    return groups ? *groups : std::vector<ParamGroup>{};
}

std::string_view trimmed(std::string_view s) {
    // Only spaces are stripped; tabs and other blanks stay.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The values a description names ("N:" with N a number standing alone) that do not begin, word
// for word, one of the list's option texts; each as "N: what the description says".
std::vector<std::string> misnamedValues(std::string_view description,
                                        std::span<const std::string_view> options) {
    std::vector<std::string> out;
    // A digit starts a value only at the start of the text or after a character that is not
    // alphanumeric, '.', '-' or '~'. So in "0.0:", "00-11:" and "5-01~5-08" no run both stands
    // alone and ends in ':'.
    const auto standsAlone = [&](std::size_t i) {
        if (i == 0)
            return true;
        const char c = description[i - 1];
        return !std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '~';
    };
    for (std::size_t i = 0; i < description.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(description[i])) || !standsAlone(i))
            continue;
        std::size_t end = i;
        while (end < description.size() &&
               std::isdigit(static_cast<unsigned char>(description[end])))
            ++end;
        // Only a digit run directly followed by ':' is a named value; otherwise scanning jumps
        // past the run.
        if (end >= description.size() || description[end] != ':') {
            i = end;
            continue;
        }
        // rest runs from the number to the end of the description, so an option is compared with
        // the text that follows the number.
        const std::string_view rest = description.substr(i);
        bool quoted = false;
        for (std::string_view o : options) {
            const std::string_view t = trimmed(o);
            // An option matches only as a whole word. "1: Reverse" does not match "1: Reversed)",
            // because the next character 'd' is alphanumeric, but "0: Auto(depends on temp.)"
            // matches before ';'.
            quoted = quoted || (!t.empty() && rest.starts_with(t) &&
                                (rest.size() == t.size() ||
                                 !std::isalnum(static_cast<unsigned char>(rest[t.size()]))));
        }
        if (!quoted)
            out.emplace_back(rest.substr(0, std::min<std::size_t>(rest.size(), 30)));
        // With the loop's ++i, scanning resumes after the ':' that ends the number.
        i = end;
    }
    return out;
}

} // namespace

// The option lists of the pages are the drive's own texts: a list parameter's description
// either leaves its values out or quotes its options, never other values or other words.
TEST(ShippedDataFiles, ListDescriptionsQuoteTheirOptionsOrNone) {
    constexpr std::string_view kDirection[] = {"0: Forward", "1: Reverse"};
    constexpr std::string_view kFan[] = {"0: Auto(depends on temp.)",
                                         "1: Operate while in RUN mode"};
    // The cases cover wrong words, an extra value, a case difference in one word, an exact match,
    // and numbers that do not stand alone.
    const struct {
        std::string_view description;
        std::span<const std::string_view> options;
        std::vector<std::string> misnamed;
    } checker[] = {
        {"Stop mode (0: ramp to stop, 1: coast to stop)",
         kDirection,
         {"0: ramp to stop, 1: coast to s", "1: coast to stop)"}},
        {"Run direction (0: Forward, 1: Reverse, 2: Jog)", kDirection, {"2: Jog)"}},
        {"Run direction (0: forward, 1: Reversed)",
         kDirection,
         {"0: forward, 1: Reversed)", "1: Reversed)"}},
        {"Run direction (0: Forward, 1: Reverse)", kDirection, {}},
        {"Fan (0: Auto(depends on temp.); 0.0: never, 00-11: or 5-01~5-08)", kFan, {}},
    };
    for (const auto& c : checker)
        EXPECT_EQ(misnamedValues(c.description, c.options), c.misnamed) << c.description;

    // Keys are each label's first word, taken as its code; std::less<> allows lookup without
    // building a std::string key.
    std::map<std::string, std::string, std::less<>> descriptions;
    for (const ParamGroup& g : shippedGroups())
        for (const ParamItem& it : g.items)
            descriptions[it.label.substr(0, it.label.find(' '))] = it.label;
    int lists = 0;
    for (const PageSpec& page : allPages()) {
        for (const PageRow& row : page.rows) {
            if (!row.isList())
                continue;
            ++lists;
            const auto d = descriptions.find(row.code);
            ASSERT_NE(d, descriptions.end()) << row.code;
            // The code is cut off so only the description after it is scanned.
            const std::string_view text = std::string_view(d->second).substr(row.code.size());
            EXPECT_EQ(misnamedValues(text, row.options), std::vector<std::string>{}) << d->second;
        }
    }
    // This guards against the loop passing because few or no list rows were found.
    EXPECT_GT(lists, 60);
    // F_31 has no page; it shares 13-09's list.
    const PageRow* display = nullptr;
    // The last row with code 13-09 on any page is used.
    for (const PageSpec& page : allPages())
        for (const PageRow& row : page.rows)
            if (row.code == "13-09")
                display = &row;
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(misnamedValues(descriptions["F_31"], display->options), std::vector<std::string>{});
}

TEST(ShippedDataFiles, ParameterFileMatchesTheCatalogue) {
    const auto groups = shippedGroups();
    EXPECT_EQ(catalogueMismatches(groups), std::vector<std::string>{});
    // ASSERT is used because groups are indexed by g below.
    ASSERT_EQ(groups.size(), static_cast<std::size_t>(kGroupCount));
    for (int g = 0; g < kGroupCount; ++g) {
        const ParamGroup& group = groups[static_cast<std::size_t>(g)];
        EXPECT_NE(group.name.find(groupPrefix(g)), std::string::npos) << group.name;
        const auto specs = groupSpecs(g);
        // Items and specs are paired by position, up to the shorter of the two.
        for (std::size_t i = 0; i < group.items.size() && i < specs.size(); ++i) {
            const ParamItem& item = group.items[i];
            // The label must hold more than its code plus a space, i.e. at least one character of
            // description.
            EXPECT_GT(item.label.size(), specs[i].code.size() + 1) << "no description";
            for (const std::string& v : {item.factoryValue, item.editValue}) {
                // Both stored values are checked against the default model's range and must
                // already be in normalized form.
                EXPECT_TRUE(inRange(specs[i], v, kDefaultModelCode)) << item.label << ": " << v;
                EXPECT_EQ(normalizedText(specs[i], v), v) << item.label; // in its own format
            }
        }
    }
}

// Every model gets values in its own ranges, and a no-load current below the rated current:
// the drive would refuse the factory set otherwise.
TEST(ShippedDataFiles, InitialValuesFitEveryModel) {
    std::string error;
    const auto rows = loadInitialParams(kDataDir / kInitialParamFileName, &error);
    ASSERT_TRUE(rows) << error;
    // Extra rows beyond InitialValueCodes are allowed; row r holds the values for
    // InitialValueCodes[r].
    ASSERT_GE(rows->size(), InitialValueCodes.size());
    for (std::size_t r = 0; r < InitialValueCodes.size(); ++r) {
        const ParamSpec& s = specOf(InitialValueCodes[r]);
        // There is one value per ModelTable entry, in table order.
        ASSERT_EQ((*rows)[r].values.size(), ModelTable.size()) << s.code;
        for (std::size_t m = 0; m < ModelTable.size(); ++m) {
            const std::string& v = (*rows)[r].values[m];
            EXPECT_TRUE(inRange(s, v, ModelTable[m].code)) << s.code << " " << ModelTable[m].name;
            EXPECT_EQ(normalizedText(s, v), v) << s.code;
        }
    }
    for (std::size_t m = 0; m < ModelTable.size(); ++m)
        EXPECT_LT(parseText(specOf("02-00"), (*rows)[1].values[m]),
                  parseText(specOf("02-01"), (*rows)[2].values[m]))
            << ModelTable[m].name;
}

TEST(ShippedDataFiles, ModelFileDescribesEveryModelInTableOrder) {
    std::string error;
    const auto models = loadModelFile(kDataDir / kModelFileName, &error);
    ASSERT_TRUE(models) << error;
    // The sizes must match before both lists are indexed by the same i.
    ASSERT_EQ(models->size(), ModelTable.size());
    for (std::size_t i = 0; i < ModelTable.size(); ++i) {
        EXPECT_EQ((*models)[i].name, ModelTable[i].name);
        EXPECT_FALSE((*models)[i].description.empty()) << ModelTable[i].name;
    }
}

// Every model and region gives a complete register set whose words are valid values.
TEST(FactoryRegisterValues, CompleteAndInRangeForEveryModel) {
    for (const ModelRow& m : ModelTable) {
        // Both regions are covered; the layering test shows region 1 giving 60 Hz and region 0
        // giving 50 Hz.
        for (int region : {0, 1}) {
            std::string error;
            const auto words = factoryRegisterValues(kDataDir, m.code, region, &error);
            // There is one word per spec, looked up by register below; at() throws if a spec's
            // register is missing.
            ASSERT_EQ(words.size(), allSpecs().size()) << m.name << ": " << error;
            for (const ParamSpec& s : allSpecs()) {
                const std::uint16_t w = words.at(s.reg);
                // Each word is turned back into text with formatWord and range-checked for this
                // model.
                EXPECT_TRUE(inRange(s, formatWord(s, w), m.code))
                    << m.name << " " << s.code << " word " << w;
            }
        }
    }
}

TEST(FactoryRegisterValues, LayersDataFileModelColumnAndRegion) {
    // Values are layered: the data file first, then the model's column, then the region.
    const auto w203 = factoryRegisterValues(kDataDir, 203, 1);
    ASSERT_FALSE(w203.empty());
    EXPECT_EQ(w203.at(0x0D00), 203);  // 13-00 is the model code
    // 00-11 shows two decimals ("5.00" elsewhere), so 6000 is 60.00.
    EXPECT_EQ(w203.at(0x000B), 6000); // 00-11, 60 Hz
    EXPECT_EQ(w203.at(0x0203), 1680); // 02-03, 60 Hz
    EXPECT_EQ(w203.at(0x0201), 105);  // 02-01 from the model column
    EXPECT_EQ(w203.at(0x0E12), 105);  // F_18 likewise
    EXPECT_EQ(w203.at(0x0101), 2200); // 01-01
    EXPECT_EQ(w203.at(0x0D01), 1100); // 13-01 from the data file

    const auto w402 = factoryRegisterValues(kDataDir, 402, 0);
    ASSERT_FALSE(w402.empty());
    // Region 0 gives 5000, i.e. 50.00 Hz.
    EXPECT_EQ(w402.at(0x000B), 5000);
    EXPECT_EQ(w402.at(0x0101), 3800);
    EXPECT_EQ(w402.at(0x0804), 7600);

    // A code outside the model table keeps the data file's values.
    const auto w400 = factoryRegisterValues(kDataDir, 400, 0);
    ASSERT_FALSE(w400.empty());
    // 13-00 still takes the requested code even though 400 has no model column.
    EXPECT_EQ(w400.at(0x0D00), 400);
    EXPECT_EQ(w400.at(0x0101), 2200);
}

TEST(FactoryRegisterValues, BadFoldersGiveAnErrorAndNoValues) {
    TempFolder empty;
    TempFolder badInitial;
    badInitial.copyFromData(kParamDataFileName);
    // An initial-file line without ':' makes the file malformed.
    badInitial.write(kInitialParamFileName, "01-01 no colon here\n");
    TempFolder garbageValue;
    garbageValue.copyFromData(kParamDataFileName);
    // A key with eleven non-numeric values.
    garbageValue.write(kInitialParamFileName, "a:x,x,x,x,x,x,x,x,x,x,x\n");
    TempFolder shortFile;
    // One item in one group is too short for the catalogue.
    shortFile.write(kParamDataFileName, "00-01 a@0$0*\n#Group 00\n");
    TempFolder withoutInitial;
    // Without an initial file the result still succeeds, as its case below expects.
    withoutInitial.copyFromData(kParamDataFileName);

    const struct {
        const char* what;
        std::filesystem::path folder;
        int model;
        bool ok;
    } cases[] = {
        {"missing folder", empty.path() / "nowhere", 203, false},
        {"no data files", empty.path(), 203, false},
        {"malformed initial file", badInitial.path(), 203, false},
        {"initial value no number", garbageValue.path(), 203, false},
        {"parameter file too short", shortFile.path(), 203, false},
        {"model code beyond a word", kDataDir, 70000, false},
        {"initial file missing", withoutInitial.path(), 203, true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto words = factoryRegisterValues(c.folder, c.model, 0, &error);
        // Success means words and an empty error together, failure means no words and an error.
        EXPECT_EQ(!words.empty(), c.ok) << c.what;
        EXPECT_EQ(error.empty(), c.ok) << c.what << ": " << error;
    }
}

// Item lines read as label@factory$edit*extra; a "#name" line closes a group holding the items
// read since the previous one.
TEST(DataFileReaders, ParameterFileLayout) {
    // One character over the limit.
    const std::string longLine(kMaxDataLineLength + 1, 'a');
    const struct {
        const char* what;
        std::string text;
        std::optional<std::size_t> groups; // empty: rejected
    } cases[] = {
        {"two groups", "01 a@1$2*x\n02 b@3$4*\n#G1\n03 c@5$6*y\n#G2\n", 2},
        {"CRLF and byte order mark",
         "\xEF\xBB\xBF"
         "01 a@1$2*x\r\n#G1\r\n",
         1},
        {"items after the last group line are dropped", "01 a@1$2*\n#G1\n02 b@1$2*\n", 1},
        {"blank lines skipped", "\n01 a@1$2*\n\n#G1\n\n", 1},
        {"empty file", "", 0},
        {"missing markers", "01 a 1 2\n#G1\n", std::nullopt},
        {"markers out of order", "01 a$1@2*\n#G1\n", std::nullopt},
        {"no star", "01 a@1$2\n#G1\n", std::nullopt},
        {"garbage bytes", std::string("\0\xff\x01@", 4), std::nullopt},
        {"line too long", longLine + "@1$2*\n#G1\n", std::nullopt},
        {"more than 100 items",
         [] {
             std::string t;
             // 101 items in one group exceed the 100-item limit.
             for (int i = 0; i < 101; ++i)
                 t += "x@1$2*\n";
             return t + "#G\n";
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto groups = parseParamData(c.text, &error);
        ASSERT_EQ(groups.has_value(), c.groups.has_value()) << c.what;
        // An error is reported exactly when the text is rejected.
        EXPECT_EQ(error.empty(), c.groups.has_value()) << c.what;
        if (groups) {
            EXPECT_EQ(groups->size(), *c.groups) << c.what;
        }
    }

    // The group name loses the spaces after '#'. The label keeps its inner spaces, and extra is
    // everything after the first '*', further stars included.
    const auto groups = parseParamData("01 a b@1$2*x*y\n#  Group one\n");
    ASSERT_TRUE(groups);
    const ParamItem& item = (*groups)[0].items[0];
    EXPECT_EQ((*groups)[0].name, "Group one");
    EXPECT_EQ(item.label, "01 a b");
    EXPECT_EQ(itemCode(item), "01");
    EXPECT_EQ(item.factoryValue, "1");
    EXPECT_EQ(item.editValue, "2");
    EXPECT_EQ(item.extra, "x*y");
    EXPECT_EQ(item.readValue, "");
}

TEST(DataFileReaders, InitialParameterFileLayout) {
    // "b" and its values are trimmed, an empty middle value is kept and a trailing comma adds
    // nothing. "c:" gives no values, and END stops reading, so "d:7" is never seen.
    const auto rows = parseInitialParams("a:1,2,3\n  b: 4 ,,6,\n\nc:\nEND\nd:7\n");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].key, "a");
    EXPECT_EQ((*rows)[0].values, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ((*rows)[1].values, (std::vector<std::string>{"4", "", "6"}));
    EXPECT_TRUE((*rows)[2].values.empty());

    std::string error;
    EXPECT_FALSE(parseInitialParams("a:1\nno colon\n", &error));
    // The error names the failing line, counted from 1.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // With "a:" in front, the line is two characters over the limit.
    EXPECT_FALSE(parseInitialParams("a:" + std::string(kMaxDataLineLength, '1') + "\n"));
}

TEST(DataFileReaders, ModelFileLayout) {
    // Text before the first TYPE: line is dropped. The name lies between "TYPE:" and ';', and
    // description lines are trimmed, stripped of CR and ended with '\n'. A TYPE: line without ';'
    // gives an empty name.
    const auto models = parseModelFile("stray description\n"
                                       "TYPE:KVD-401-H;\n"
                                       "  first line  \n"
                                       "abc\n" // four characters or fewer: ignored
                                       "second line\r\n"
                                       "TYPE:X;\n"
                                       "TYPE:\n");
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 3u);
    EXPECT_EQ((*models)[0].name, "KVD-401-H");
    EXPECT_EQ((*models)[0].description, "first line\nsecond line\n");
    EXPECT_EQ((*models)[1].name, "X");
    EXPECT_EQ((*models)[1].description, "");
    EXPECT_EQ((*models)[2].name, "");

    std::string error;
    // A missing file is reported through error rather than an empty list.
    EXPECT_FALSE(loadModelFile("/nonexistent/KVD.SPE", &error));
    EXPECT_FALSE(error.empty());
}
