/*
 * Checks that csvCell quotes a cell, doubles inner quotes, puts an apostrophe before formula
 * starts and replaces control bytes with U+FFFD.
 */
#include "tracker/dashboard/csv_cell.hpp"

#include <gtest/gtest.h>

namespace tracker::dashboard {
namespace {

TEST(CsvCell, NoCellCanStartAFormulaOrHoldAControlByte) {
    struct Case {
        std::string text;
        std::string cell;
    };
    // Leading blanks do not hide a formula: "  =1" gets the apostrophe too, while "a=b" does not.
    const Case cases[] = {
        {"L001", "\"L001\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\t=HYPERLINK(1)", "\"'\xEF\xBF\xBD=HYPERLINK(1)\""},
        {"\r=1+1", "\"'\xEF\xBF\xBD=1+1\""},
        {"  =1", "\"'  =1\""},
        {"a\nb\x1b[2J\x7F",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD[2J\xEF\xBF\xBD\""},
        {"a=b", "\"a=b\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvCell(c.text), c.cell) << c.text;
    }
}

}  // namespace
}  // namespace tracker::dashboard
