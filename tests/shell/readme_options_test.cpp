// The README's option table against the option loop's own table: every option the program accepts is
// documented, and the README documents no option that the program does not have.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"

namespace zrv::shell {
namespace {

std::string readme_text() {
    std::ifstream in(ZRV_README_FILE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The option that opens each table row whose first cell starts with a code span "`--name ...`".
std::vector<std::string> readme_table_options(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    const std::string row_start = "| `--";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(row_start, 0) != 0) continue;
        size_t end = row_start.size();
        while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-')) end++;
        found.push_back(line.substr(row_start.size() - 2, end - (row_start.size() - 2)));
    }
    return found;
}

TEST(ReadmeOptionTable, NamesEveryOptionOfTheProgramOnceAndNoOther) {
    const std::string text = readme_text();
    ASSERT_FALSE(text.empty()) << "cannot read " << ZRV_README_FILE;
    const std::vector<std::string> rows = readme_table_options(text);
    const std::vector<std::string> names = command_line_option_names();
    const std::set<std::string> accepted(names.begin(), names.end());
    std::multiset<std::string> documented(rows.begin(), rows.end());
    for (const std::string& name : names)
        EXPECT_EQ(documented.count(name), 1u) << name << ": rows in the README's option table";
    for (const std::string& row : rows) EXPECT_TRUE(accepted.count(row)) << row << " is no option of the program";
}

}  // namespace
}  // namespace zrv::shell
