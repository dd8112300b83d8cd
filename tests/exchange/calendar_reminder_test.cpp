/*
 * Tests the iCalendar reminder. calendar_text builds a fixed fourteen-line event from a name, a
 * start time, a UID and a stamp, using ical_escape_text and ical_fold_line, and new_uuid_upper
 * supplies the UID. CalendarTest points XDG_RUNTIME_DIR and TMPDIR into a temporary folder and
 * restores them afterwards. That lets calendar_reminder_path, private_reminder_folder and
 * write_calendar_reminder be checked for file names, folder permissions, planted links and write
 * failures. A last case parses the written file with the python3 icalendar package when it is
 * installed.
 */
#include "child_process.h"
#include "exchange/calendar_reminder.h"
#include "exchange_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

namespace tessaroll::testing {
namespace {

constexpr std::int64_t january_31_2025 = 1738281600; // 2025-01-31 00:00 local wall-clock time
// An empty path, passed as the last argument of every write_calendar_reminder call below.
const std::string no_register;

// Removes each CRLF that is followed by a space, which undoes folding so a long property can be
// searched as one line.
std::string unfold(std::string text) {
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;)
        text.erase(at, 3);
    return text;
}

TEST(CalendarText, FourteenLinesForFoo) {
    constexpr std::int64_t written_at = 1738332309; // 2025-01-31 14:05:09 UTC
    // DTSTART carries no Z and DTEND is one hour later, while DTSTAMP is in UTC with a Z. Each
    // line ends in CRLF except the last.
    EXPECT_EQ(calendar_text("Foo", january_31_2025, "0F8FAD5B-D9CB-469F-A165-70867728950E", written_at),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//Tessaroll//EN\r\n"
              "METHOD:PUBLISH\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:0F8FAD5B-D9CB-469F-A165-70867728950E\r\n"
              "SUMMARY:Foo License Expiration Reminder\r\n"
              "DESCRIPTION:License for Foo expires on 2025-01-31\r\n"
              "CLASS:PUBLIC\r\n"
              "DTSTART:20250131T000000\r\n"
              "DTEND:20250131T010000\r\n"
              "DTSTAMP:20250131T140509Z\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR");
}

TEST(CalendarText, EscapesTextAndFoldsLongLinesBetweenCharacters) {
    // Backslash, semicolon and comma each get a backslash, and both LF and CRLF become the two
    // characters backslash and n.
    EXPECT_EQ(ical_escape_text("a\\b;c,d\ne\r\nf"), "a\\\\b\\;c\\,d\\ne\\nf");

    // The forty x's plus the escaped name push both the SUMMARY and DESCRIPTION lines past 75
    // octets, so they must fold among multi-byte letters.
    const std::string name = "Über, Pro; Édition " + std::string(40, 'x') + "ÄÖÜ";
    const std::string text = calendar_text(name, january_31_2025, "U", 0);
    std::size_t start = 0;
    // Each physical line, measured between CRLFs, must be at most 75 bytes.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
    const std::string escaped = "Über\\, Pro\\; Édition " + std::string(40, 'x') + "ÄÖÜ";
    EXPECT_NE(unfold(text).find("SUMMARY:" + escaped + " License Expiration Reminder\r\n"),
              std::string::npos);
    EXPECT_NE(unfold(text).find("DESCRIPTION:License for " + escaped + " expires on 2025-01-31\r\n"),
              std::string::npos);
    EXPECT_EQ(ical_fold_line(std::string(75, 'a')), std::string(75, 'a'));
    // Folding never cuts a UTF-8 character.
    EXPECT_EQ(ical_fold_line(std::string(74, 'a') + "é"), std::string(74, 'a') + "\r\n é");
    // A continuation line's leading space counts toward the limit, so 150 characters split into
    // 75, then 74, then 1.
    EXPECT_EQ(ical_fold_line(std::string(150, 'a')),
              std::string(75, 'a') + "\r\n " + std::string(74, 'a') + "\r\n " + std::string(1, 'a'));
}

TEST(CalendarText, UuidsAreVersionFourInUpperCase) {
    // A version-four UUID has 4 as the first digit of its third group and 8, 9, A or B as the
    // first digit of its fourth.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string first = new_uuid_upper();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, new_uuid_upper());
}

// SetUp saves whichever of the two variables were set, and TearDown restores them or unsets them
// again, so no later test sees the temporary folders. The runtime folder is made 0700 before any
// test uses it.
class CalendarTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string runtime = dir.file("runtime");
    std::string saved_runtime;
    std::string saved_tmpdir;
    bool had_runtime = false;
    bool had_tmpdir = false;

    void SetUp() override {
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        if (const char* value = std::getenv("XDG_RUNTIME_DIR"))
            had_runtime = true, saved_runtime = value;
        if (const char* value = std::getenv("TMPDIR"))
            had_tmpdir = true, saved_tmpdir = value;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        had_runtime ? setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        had_tmpdir ? setenv("TMPDIR", saved_tmpdir.c_str(), 1) : unsetenv("TMPDIR");
    }

    std::string uid_in(const std::string& path) {
        const std::string text = read_file(path);
        const auto at = text.find("UID:");
        // Takes the 36 characters after 'UID:', which is the length of a UUID in this form. It
        // returns empty when no UID line exists.
        return at == std::string::npos ? "" : text.substr(at + 4, 36);
    }
};

TEST_F(CalendarTest, WritesIntoThePrivateFolderWithANewIdentifierEachTime) {
    const std::string path = calendar_reminder_path("Foo");
    EXPECT_EQ(path, runtime + "/License_Foo.ics");
    EXPECT_TRUE(write_calendar_reminder(path, "Foo", january_31_2025, no_register));
    const std::string first = uid_in(path);
    // Writing the same path a second time succeeds without any message, and it replaces the UID.
    const Outcome<> again = write_calendar_reminder(path, "Foo", january_31_2025, no_register);
    EXPECT_TRUE(again);
    EXPECT_EQ(again.message(), std::nullopt);
    const std::string second = uid_in(path);
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    // Stamped with the moment of writing, in UTC.
    const std::time_t before = std::time(nullptr);
    const std::string text = read_file(path);
    const auto stamp = text.find("DTSTAMP:");
    ASSERT_NE(stamp, std::string::npos);
    std::tm parts{};
    ASSERT_NE(strptime(text.substr(stamp + 8, 16).c_str(), "%Y%m%dT%H%M%SZ", &parts), nullptr);
    // The stamp is parsed as UTC with timegm and must lie within five seconds of a time read after
    // the file was written.
    EXPECT_LE(std::abs(timegm(&parts) - before), 5);
    // Rebuilding the text from the parsed stamp and the second UID must reproduce the file
    // exactly.
    EXPECT_EQ(text, calendar_text("Foo", january_31_2025, second, timegm(&parts)));
}

TEST_F(CalendarTest, NamesStayInTheFolder) {
    EXPECT_EQ(calendar_reminder_path("Final Cut Pro"), runtime + "/License_Final Cut Pro.ics");
    // Slashes and NUL bytes each become an underscore, so the name cannot leave the folder, while
    // dots and spaces remain.
    EXPECT_EQ(calendar_reminder_path("../../etc/x"), runtime + "/License_.._.._etc_x.ics");
    EXPECT_EQ(calendar_reminder_path(std::string("a\0/b", 4)), runtime + "/License_a__b.ics");
}

TEST_F(CalendarTest, FallsBackToAFolderOfOurOwnUnderTheTemporaryDirectory) {
    const std::string ours = dir.file("tessaroll-" + std::to_string(geteuid()));
    // An empty or relative XDG_RUNTIME_DIR is treated like an unset one. The fallback is a folder
    // under TMPDIR named with the effective user id.
    for (const char* value : {"", "relative/run"}) {
        setenv("XDG_RUNTIME_DIR", value, 1);
        EXPECT_EQ(private_reminder_folder(), ours);
    }
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(private_reminder_folder(), ours);
    struct stat info {};
    // lstat rather than stat is used, so the 0700 check applies to the folder itself and not to
    // anything a link points at.
    ASSERT_EQ(lstat(ours.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // A folder others may enter, or a link planted under our name, is refused.
    chmod(ours.c_str(), 0755);
    // Once others can enter the folder it is refused with an empty path. A symbolic link in its
    // place is refused too, even though it leads to a 0700 folder.
    EXPECT_EQ(private_reminder_folder(), "");
    std::filesystem::remove(ours);
    std::filesystem::create_symlink(runtime, ours);
    EXPECT_EQ(private_reminder_folder(), "");
    // An empty folder makes the reminder path empty as well, which the next test shows is refused
    // when written.
    EXPECT_EQ(calendar_reminder_path("Foo"), "");
}

TEST_F(CalendarTest, NeverWritesThroughALinkAndReportsFailure) {
    const std::string victim = dir.file("victim");
    write_file(victim, "keep");
    const std::string path = runtime + "/License_Foo.ics";
    std::filesystem::create_symlink(victim, path);
    const Message failed{
        .title = "Error!", .text = "Could not generate Calendar file!\n", .kind = MessageKind::failure};
    // A link planted at the reminder path, a folder that does not exist and an empty path all give
    // the same failure message.
    for (const std::string& target : {path, runtime + "/no-such-folder/License_Foo.ics", std::string()})
        EXPECT_EQ(write_calendar_reminder(target, "Foo", january_31_2025, no_register).message(), failed)
            << target;
    // The link's target keeps its text, so the write did not follow the link.
    EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(CalendarTest, ReadBackByAnICalendarParser) {
    // The test is skipped when the python3 icalendar module cannot be imported.
    if (std::system("/usr/bin/python3 -c 'import icalendar' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-icalendar is not installed";
    // The name holds a comma, a semicolon, a backslash, enough y's to force folding, and non-ASCII
    // letters, so escaping, folding and UTF-8 are all read back together.
    const std::string name = "Foo, Bar; \\ " + std::string(70, 'y') + " Ünïcödé";
    const std::string path = calendar_reminder_path("Foo");
    write_calendar_reminder(path, name, january_31_2025, no_register);

    const std::string script = dir.file("read.py");
    write_file(script, "import sys, icalendar\n"
                       "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                       "for event in cal.walk('VEVENT'):\n"
                       "    for key in ('UID', 'SUMMARY', 'DESCRIPTION', 'DTSTART', 'DTEND', 'DTSTAMP'):\n"
                       "        value = event.get(key)\n"
                       "        value = value.dt.isoformat() if hasattr(value, 'dt') else str(value)\n"
                       "        sys.stdout.buffer.write((key + '=' + value + '\\n').encode('utf-8'))\n");
    int status = -1;
    const std::string output = shell_output("/usr/bin/python3 '" + script + "' '" + path + "'", status);
    ASSERT_EQ(status, 0) << output;

    // The parser must give back the original name, unescaped and unfolded, and the start and end
    // times without any zone.
    const std::string expected = "UID=" + uid_in(path) + "\n" + "SUMMARY=" + name +
                                 " License Expiration Reminder\n" + "DESCRIPTION=License for " + name +
                                 " expires on 2025-01-31\n" +
                                 "DTSTART=2025-01-31T00:00:00\nDTEND=2025-01-31T01:00:00\nDTSTAMP=";
    EXPECT_EQ(output.substr(0, expected.size()), expected);
    // The stamp is a moment in UTC, which the parser reads with its zone.
    EXPECT_TRUE(std::regex_match(output.substr(std::min(expected.size(), output.size())),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00\n)")))
        << output;
}

} // namespace
} // namespace tessaroll::testing
