#include "config/RepairConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Links.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

const std::string S(1, kSeparator);

// A configuration file with the given body inside <root>.
void WriteConfig(const TempDir& dir, const std::string& rootBody) {
  // The body goes in unescaped, so callers pass ready XML and write an ampersand as its entity. A
  // second call on the same folder replaces the file.
  WriteFile(dir.Join("qn_mw_cfg.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" + rootBody + "</root>\n");
}

// Every key at its configuration default (the values used when the file says nothing).
void ExpectAllDefaults(const RepairConfig& c) {
  EXPECT_EQ(c.infoRefreshInt, 200);
  EXPECT_EQ(c.torrentURL, "http://127.0.0.1/stand_zq5.torrent");
  EXPECT_EQ(c.torrentSavename, "tmpTorrent.torrent");
  EXPECT_EQ(c.httpServer.serverIP, "192.168.1.10");
  EXPECT_EQ(c.httpServer.loginUser, "patchadmin");
  EXPECT_TRUE(c.httpServer.loginPass == "305927");  // a secret: compared without printing
  EXPECT_EQ(c.httpServer.loginPort, 21);
  const BtDownloadParam& p = c.btdownloadparam;
  EXPECT_FALSE(p.enableIPFilter);
  EXPECT_FALSE(p.enableProtocolEncryption);
  EXPECT_FALSE(p.enableDHT);
  EXPECT_FALSE(p.enableProxy);
  EXPECT_FALSE(p.enableCompactStorage);
  EXPECT_EQ(p.listenPort, 7991);
  EXPECT_EQ(p.maxHalfOpenConnNo, 10);
  EXPECT_EQ(p.downloadLimit, 204800);
  EXPECT_EQ(p.uploadLimit, 102400);
  EXPECT_EQ(p.urlseedWaitRetry, 10);
  EXPECT_EQ(p.pollInterval, 2);
  EXPECT_EQ(p.waitRetry, 10);
  EXPECT_EQ(p.uploadSlotsLimit, 100);
  EXPECT_EQ(p.handle_MaxConn, 1024);
  EXPECT_EQ(p.handle_MaxUpload, 1024);
  EXPECT_EQ(p.handle_Sequenced_Download_Threshold, 15);
  EXPECT_FLOAT_EQ(p.downloadRate, 204800.0f);
  EXPECT_FLOAT_EQ(p.uploadRate, 204800.0f);
  EXPECT_FLOAT_EQ(p.preferredRatio, 1.0f);
  EXPECT_EQ(p.defaultSavePath, "./");
  EXPECT_EQ(p.defaultClientName, "tovik5client/0.13.0.0");
  EXPECT_EQ(p.logLevel, "other");
  EXPECT_EQ(p.bindToInterface, "null");
  EXPECT_EQ(c.rateLimits.downloadRateLimit, 0);
  EXPECT_EQ(c.rateLimits.uploadRateLimit, 0);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
}

TEST(RepairConfig, NoFileGivesAllDefaultsAndThePaths) {
  TempDir dir;
  RepairConfig c(dir.Str());
  ExpectAllDefaults(c);
  EXPECT_EQ(c.fileState.kind, ConfigFileState::Kind::NotFound);
  EXPECT_EQ(c.GetExeDir(), dir.Str());
  EXPECT_EQ(c.configPath, dir.Str() + S + "qn_mw_cfg.xml");
  EXPECT_EQ(c.GetDriveRoot(), dir.Str());
  EXPECT_EQ(c.GetTorrentUrl(), c.torrentURL);
  EXPECT_EQ(c.GetTorrentSavename(), "tmpTorrent.torrent");
  EXPECT_EQ(c.osVersionClass, 2);
  EXPECT_FALSE(c.paused);
}

struct BadFileCase {
  const char* name;
  std::string content;
  ConfigFileState::Kind kind;
  const char* parseError = "";  // the XML reader's name of the error, for a malformed file
  int line = 0;
};

class RepairConfigBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// Every key keeps its default, and the state says why the file was not used (and where).
TEST_P(RepairConfigBadFileTest, GivesAllDefaultsAndSaysWhy) {
  TempDir dir;
  WriteFile(dir.Join("qn_mw_cfg.xml"), GetParam().content);
  const RepairConfig config(dir.Str());
  ExpectAllDefaults(config);
  EXPECT_EQ(config.fileState.kind, GetParam().kind);
  EXPECT_EQ(config.fileState.parseError, GetParam().parseError);
  EXPECT_EQ(config.fileState.line, GetParam().line);
}

using Kind = ConfigFileState::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairConfigBadFileTest,
    ::testing::Values(
        BadFileCase{"Unclosed", "<root><infoRefreshInt>300</infoRefreshInt>", Kind::Malformed,
                    "XML_ERROR_PARSING", 1},
        BadFileCase{"Mismatched", "<root>\n<torrentURL>http://x/y</torrentSavename></root>",
                    Kind::Malformed, "XML_ERROR_MISMATCHED_ELEMENT", 2},
        BadFileCase{"Empty", "", Kind::Malformed, "XML_ERROR_EMPTY_DOCUMENT", 0},
        BadFileCase{"NotXml", "infoRefreshInt=300\n", Kind::Malformed, "XML_ERROR_PARSING_TEXT", 1},
        BadFileCase{"OtherTopElement", "<config><infoRefreshInt>300</infoRefreshInt></config>",
                    Kind::NoRoot},
        BadFileCase{"RootNested", "<top><root><infoRefreshInt>300</infoRefreshInt></root></top>",
                    Kind::NoRoot}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.name; });

// A file that exists but cannot be read keeps the defaults, with the system's reason.
TEST(RepairConfig, UnreadableFileGivesAllDefaultsWithItsErrorNumber) {
#ifdef _WIN32
  GTEST_SKIP() << test::kNoOtherUser;
#endif
  TempDir dir;
  WriteConfig(dir, "<infoRefreshInt>300</infoRefreshInt>");
  fs::permissions(dir.Path(), fs::perms::all);  // the folder open to "nobody", the file not
  fs::permissions(dir.Path() / "qn_mw_cfg.xml", fs::perms::owner_read | fs::perms::owner_write);
  const std::string folder = dir.Str();
  EXPECT_TRUE(test::RunsAsUnprivileged([&] {
    const RepairConfig config(folder);
    return config.fileState.kind == ConfigFileState::Kind::Unreadable &&
           FaultOf(config.fileState.error) == FileFault::AccessDenied &&
           config.infoRefreshInt == 200;
  }));
}

// Each value differs from its default, so a key that is not read shows. The integers in the
// btdownloadparam group also differ from one another, so two swapped keys show too.
TEST(RepairConfig, EveryKeyIsReadFromAFullFile) {
  TempDir dir;
  WriteConfig(dir,
              "<infoRefreshInt>500</infoRefreshInt>"
              "<torrentURL>http://127.0.0.1:8080/stand_zq5.torrent</torrentURL>"
              "<torrentSavename>meta.torrent</torrentSavename>"
              "<httpServer><serverIP>10.0.0.7</serverIP><loginUser>ops</loginUser>"
              "<loginPass>s3cret</loginPass><loginPort>2121</loginPort></httpServer>"
              "<btdownloadparam>"
              "<enableIPFilter>1</enableIPFilter><enableProtocolEncryption>1"
              "</enableProtocolEncryption><enableDHT>1</enableDHT><enableProxy>1</enableProxy>"
              "<enableCompactStorage>1</enableCompactStorage><listenPort>6881</listenPort>"
              "<maxHalfOpenConnNo>3</maxHalfOpenConnNo><downloadLimit>4</downloadLimit>"
              "<uploadLimit>5</uploadLimit><urlseedWaitRetry>6</urlseedWaitRetry>"
              "<pollInterval>7</pollInterval><waitRetry>8</waitRetry>"
              "<uploadSlotsLimit>9</uploadSlotsLimit><handle_MaxConn>11</handle_MaxConn>"
              "<handle_MaxUpload>12</handle_MaxUpload><handle_Sequenced_Download_Threshold>13"
              "</handle_Sequenced_Download_Threshold><downloadRate>14.5</downloadRate>"
              "<uploadRate>15.25</uploadRate><preferredRatio>2</preferredRatio>"
              "<defaultSavePath>./data/</defaultSavePath><defaultClientName>client/1.0"
              "</defaultClientName><logLevel>debug</logLevel>"
              "<bindToInterface>eth0</bindToInterface>"
              "</btdownloadparam>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.infoRefreshInt, 500);
  EXPECT_EQ(c.torrentURL, "http://127.0.0.1:8080/stand_zq5.torrent");
  EXPECT_EQ(c.torrentSavename, "meta.torrent");
  EXPECT_EQ(c.httpServer.serverIP, "10.0.0.7");
  EXPECT_EQ(c.httpServer.loginUser, "ops");
  EXPECT_TRUE(c.httpServer.loginPass == "s3cret");
  EXPECT_EQ(c.httpServer.loginPort, 2121);
  const BtDownloadParam& p = c.btdownloadparam;
  EXPECT_TRUE(p.enableIPFilter && p.enableProtocolEncryption && p.enableDHT && p.enableProxy &&
              p.enableCompactStorage);
  EXPECT_EQ(p.listenPort, 6881);
  EXPECT_EQ(p.maxHalfOpenConnNo, 3);
  EXPECT_EQ(p.downloadLimit, 4);
  EXPECT_EQ(p.uploadLimit, 5);
  EXPECT_EQ(p.urlseedWaitRetry, 6);
  EXPECT_EQ(p.pollInterval, 7);
  EXPECT_EQ(p.waitRetry, 8);
  EXPECT_EQ(p.uploadSlotsLimit, 9);
  EXPECT_EQ(p.handle_MaxConn, 11);
  EXPECT_EQ(p.handle_MaxUpload, 12);
  EXPECT_EQ(p.handle_Sequenced_Download_Threshold, 13);
  // 14.5 and 15.25 are exact as floats, and reading them as integers would drop the fraction.
  EXPECT_FLOAT_EQ(p.downloadRate, 14.5f);
  EXPECT_FLOAT_EQ(p.uploadRate, 15.25f);
  EXPECT_FLOAT_EQ(p.preferredRatio, 2.0f);
  EXPECT_EQ(p.defaultSavePath, "./data/");
  EXPECT_EQ(p.defaultClientName, "client/1.0");
  EXPECT_EQ(p.logLevel, "debug");
  EXPECT_EQ(p.bindToInterface, "eth0");
}

struct BoolCase {
  std::string text;
  bool expected;
};

class RepairConfigBoolTest : public ::testing::TestWithParam<BoolCase> {};

// A flag is the leading integer of its text, or 0 if there is none, and is true when that is not
// 0: " 7x" reads as 7 and is true, while "true" and "yes" read as 0 and are false. Two keys get
// the same text, so the rule is not tied to one of them.
TEST_P(RepairConfigBoolTest, FollowsTheIntegerRule) {
  TempDir dir;
  WriteConfig(dir, "<btdownloadparam><enableDHT>" + GetParam().text + "</enableDHT><enableProxy>" +
                       GetParam().text + "</enableProxy></btdownloadparam>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.btdownloadparam.enableDHT, GetParam().expected) << GetParam().text;
  EXPECT_EQ(c.btdownloadparam.enableProxy, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairConfigBoolTest,
                         ::testing::Values(BoolCase{"1", true}, BoolCase{"2", true},
                                           BoolCase{"-1", true}, BoolCase{" 7x", true},
                                           BoolCase{"0", false}, BoolCase{"true", false},
                                           BoolCase{"yes", false}, BoolCase{"00", false}));

struct IntCase {
  std::string text;
  int expected;
};

class RepairConfigIntTest : public ::testing::TestWithParam<IntCase> {};

// The number is read as atoi does: blanks skipped, one sign, digits up to the first other
// character, and 0 when there are none. loginPort shows the bare result, since no range is applied
// to it: -5 stays -5.
TEST_P(RepairConfigIntTest, FollowsAtoi) {
  TempDir dir;
  WriteConfig(dir, "<httpServer><loginPort>" + GetParam().text + "</loginPort></httpServer>");
  EXPECT_EQ(RepairConfig(dir.Str()).httpServer.loginPort, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairConfigIntTest,
                         ::testing::Values(IntCase{"300ms", 300}, IntCase{"fast", 0},
                                           IntCase{"  42", 42}, IntCase{"-5", -5}, IntCase{"+8", 8},
                                           IntCase{"1.9", 1}));

// The refresh pace stays within what the window can keep (a busy loop at 0, a repair that
// never ends its download at 100000): outside, the nearer bound holds ("fast" reads as 0).
TEST(RepairConfigRefreshTest, PaceOutsideItsRangeTakesTheNearerBound) {
  // Both bounds belong to the range: 50 and 10000 stay, 49 rises to 50 and 10001 falls to 10000.
  // The default 200 plays no part, even for text without digits.
  const IntCase cases[] = {{"300ms", 300},   {"fast", 50},     {"0", 50},        {"-5", 50},
                           {"30", 50},       {"49", 50},       {"50", 50},       {"10000", 10000},
                           {"10001", 10000}, {"20000", 10000}, {"100000", 10000}};
  for (const IntCase& c : cases) {
    TempDir dir;
    WriteConfig(dir, "<infoRefreshInt>" + c.text + "</infoRefreshInt>");
    EXPECT_EQ(RepairConfig(dir.Str()).infoRefreshInt, c.expected) << c.text;
  }
}

struct FloatCase {
  const char* key;
  std::string text;
  float expected;
};

class RepairConfigFloatTest : public ::testing::TestWithParam<FloatCase> {};

// Reads as atof does: an exponent counts, so 1e3 is 1000, text behind the number is dropped, and
// text without a number gives 0. A negative rate comes through unchanged.
TEST_P(RepairConfigFloatTest, FollowsAtof) {
  TempDir dir;
  const std::string key = GetParam().key;
  WriteConfig(
      dir, "<btdownloadparam><" + key + ">" + GetParam().text + "</" + key + "></btdownloadparam>");
  // Binding a reference to a member of the temporary keeps the whole RepairConfig alive until p
  // goes out of scope.
  const BtDownloadParam& p = RepairConfig(dir.Str()).btdownloadparam;
  const float value = key == "preferredRatio" ? p.preferredRatio
                      : key == "downloadRate" ? p.downloadRate
                                              : p.uploadRate;
  EXPECT_FLOAT_EQ(value, GetParam().expected) << key << " = " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairConfigFloatTest,
                         ::testing::Values(FloatCase{"preferredRatio", "1.5", 1.5f},
                                           FloatCase{"downloadRate", "1e3", 1000.0f},
                                           FloatCase{"uploadRate", "abc", 0.0f},
                                           FloatCase{"uploadRate", "2.5kb", 2.5f},
                                           FloatCase{"downloadRate", "-0.25", -0.25f}));

// The first match counts at both levels, and groups are not merged: waitRetry stands only in the
// second group, so it takes its default 10 and not 3.
TEST(RepairConfig, FirstOfTwoElementsCounts) {
  TempDir dir;
  WriteConfig(dir,
              "<btdownloadparam><listenPort>7000</listenPort><listenPort>8000</listenPort>"
              "</btdownloadparam><btdownloadparam><listenPort>9000</listenPort>"
              "<waitRetry>3</waitRetry></btdownloadparam>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.btdownloadparam.listenPort, 7000);
  EXPECT_EQ(c.btdownloadparam.waitRetry, 10) << "the second group is not read";
}

// The stray infoRefreshInt comes first in the file. A search through all levels would find its 1
// and raise it to 50, so the 250 tells the two ways of searching apart.
TEST(RepairConfig, KeysInAnyOrderWithOtherContentBetween) {
  TempDir dir;
  WriteConfig(dir,
              "<!-- settings --><unrelated a=\"1\"><infoRefreshInt>1</infoRefreshInt></unrelated>"
              "<btdownloadparam note=\"x\"><logLevel>info</logLevel><extra>1</extra>"
              "<listenPort>7100</listenPort></btdownloadparam>"
              "<torrentSavename>b.torrent</torrentSavename><junk/>"
              "<httpServer><loginPort>99</loginPort></httpServer>"
              "<infoRefreshInt>250</infoRefreshInt>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.infoRefreshInt, 250) << "only direct children of root count";
  EXPECT_EQ(c.torrentSavename, "b.torrent");
  EXPECT_EQ(c.btdownloadparam.logLevel, "info");
  EXPECT_EQ(c.btdownloadparam.listenPort, 7100);
  EXPECT_EQ(c.httpServer.loginPort, 99);
}

struct PartialCase {
  const char* name;
  std::string rootBody;
};

class RepairConfigPartialTest : public ::testing::TestWithParam<PartialCase> {};

// Each file says infoRefreshInt 321, listenPort 7200 and loginPort 2100, and leaves out or
// empties something else: the left-out keys take their defaults, the others keep the file's.
TEST_P(RepairConfigPartialTest, MissingOrEmptyPartsTakeDefaultsOthersAreRead) {
  TempDir dir;
  WriteConfig(dir, GetParam().rootBody);
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.infoRefreshInt, 321);
  EXPECT_EQ(c.torrentURL, "http://127.0.0.1/stand_zq5.torrent");
  EXPECT_EQ(c.torrentSavename, "tmpTorrent.torrent");
  EXPECT_EQ(c.btdownloadparam.listenPort, 7200);
  // An empty downloadLimit must give 204800 and not 0, which atoi would make of empty text, so
  // emptiness has to be noticed before the conversion.
  EXPECT_EQ(c.btdownloadparam.downloadLimit, 204800);
  EXPECT_FLOAT_EQ(c.btdownloadparam.uploadRate, 204800.0f);
  EXPECT_EQ(c.btdownloadparam.bindToInterface, "null");
  EXPECT_EQ(c.httpServer.loginPort, 2100);
  EXPECT_EQ(c.httpServer.serverIP, "192.168.1.10");
}

// Template with one slot at the end of each group. The three numbers stand beside the slots, so a
// case can spoil a neighbour and still prove that they are read.
const std::string kKept =
    "<infoRefreshInt>321</infoRefreshInt><btdownloadparam><listenPort>7200</listenPort>"
    "%BT%</btdownloadparam><httpServer><loginPort>2100</loginPort>%HTTP%</httpServer>";

// Fills the slots and puts root behind both groups. 4 and 6 are the lengths of the slot names. bt
// goes in first, so it must not contain the second slot name, which find() would then meet too
// early.
std::string Kept(const std::string& root, const std::string& bt, const std::string& http) {
  std::string body = kKept;
  body.replace(body.find("%BT%"), 4, bt);
  body.replace(body.find("%HTTP%"), 6, http);
  return body + root;
}

// An element without text of its own counts as missing, whether it is empty, blank, or holds only
// a comment or a child element. A torrentSavename gives way to the default when it holds
// separators, is just two dots, or names the configuration file or the backup folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairConfigPartialTest,
    ::testing::Values(
        PartialCase{"LeavesMissing", Kept("", "", "")},
        PartialCase{
            "EmptyElements",
            Kept("<torrentURL></torrentURL><torrentSavename/>",
                 "<downloadLimit/><uploadRate></uploadRate><bindToInterface/>", "<serverIP/>")},
        PartialCase{"CommentInsteadOfText", Kept("<torrentURL><!-- none --></torrentURL>",
                                                 "<downloadLimit><x>5</x>"
                                                 "</downloadLimit>",
                                                 "")},
        PartialCase{"SavenameWithSeparators",
                    Kept("<torrentSavename>../../outside.torrent</torrentSavename>", "", "")},
        PartialCase{"BlankTexts", Kept("<torrentURL>  \n </torrentURL>",
                                       "<bindToInterface> "
                                       "</bindToInterface>",
                                       "<serverIP>\t</serverIP>")},
        PartialCase{"SavenameDotDot", Kept("<torrentSavename>..</torrentSavename>", "", "")},
        // The start-up would overwrite the configuration and then delete it.
        PartialCase{"SavenameOfTheConfiguration",
                    Kept("<torrentSavename>qn_mw_cfg.xml</torrentSavename>", "", "")},
        PartialCase{"SavenameOfTheBackupFolder",
                    Kept("<torrentSavename>zq5backup</torrentSavename>", "", "")}),
    [](const ::testing::TestParamInfo<PartialCase>& info) { return info.param.name; });

// Here the group elements themselves are absent, so their fields must be filled without a group to
// look in, while the two root keys still come from the file.
TEST(RepairConfig, MissingGroupsTakeDefaultsWhileRootKeysAreRead) {
  TempDir dir;
  WriteConfig(dir,
              "<infoRefreshInt>321</infoRefreshInt><torrentSavename>x.torrent"
              "</torrentSavename>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.infoRefreshInt, 321);
  EXPECT_EQ(c.torrentSavename, "x.torrent");
  EXPECT_EQ(c.btdownloadparam.uploadLimit, 102400);
  EXPECT_EQ(c.btdownloadparam.waitRetry, 10);
  EXPECT_EQ(c.btdownloadparam.bindToInterface, "null");
  EXPECT_TRUE(c.httpServer.loginPass == "305927");
  EXPECT_EQ(c.httpServer.loginUser, "patchadmin");
}

// A configuration that is no regular file is treated as missing: a pipe would hold the
// start-up, a link could lead out of the installation.
TEST(RepairConfig, ConfigurationThatIsNoRegularFileIsMissing) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  TempDir outside;
  WriteFile(outside.Path() / "qn_mw_cfg.xml", "<root><infoRefreshInt>321</infoRefreshInt></root>");
  std::filesystem::create_symlink(outside.Path() / "qn_mw_cfg.xml", dir.Path() / "qn_mw_cfg.xml");
  EXPECT_EQ(RepairConfig(dir.Str()).infoRefreshInt, 200);
  EXPECT_EQ(RepairConfig(dir.Str()).fileState.kind, ConfigFileState::Kind::NotAFile);
#ifndef _WIN32  // Windows has no named pipe in a folder
  std::filesystem::remove(dir.Path() / "qn_mw_cfg.xml");
  ASSERT_EQ(::mkfifo((dir.Path() / "qn_mw_cfg.xml").c_str(), 0644), 0);
  EXPECT_EQ(RepairConfig(dir.Str()).infoRefreshInt, 200);  // returns: nothing opened the pipe
  EXPECT_EQ(RepairConfig(dir.Str()).fileState.kind, ConfigFileState::Kind::NotAFile);
#endif
  std::filesystem::remove(dir.Path() / "qn_mw_cfg.xml");
  std::filesystem::create_directory(dir.Path() / "qn_mw_cfg.xml");
  EXPECT_EQ(RepairConfig(dir.Str()).fileState.kind, ConfigFileState::Kind::NotAFile);
}

TEST(RepairConfig, EmptyRootGivesAllDefaults) {
  TempDir dir;
  WriteConfig(dir, "");
  ExpectAllDefaults(RepairConfig(dir.Str()));
  EXPECT_EQ(RepairConfig(dir.Str()).fileState.kind, ConfigFileState::Kind::Read);
}

// The XML entity becomes a plain ampersand and the UTF-8 text passes through. Blanks around a text
// stay, in contrast to a text of blanks alone, which counts as empty.
TEST(RepairConfig, StringsKeepTheirTextAsTheReaderGivesIt) {
  TempDir dir;
  WriteConfig(dir,
              "<torrentURL>http://127.0.0.1/a?x=1&amp;y=2</torrentURL>"
              "<btdownloadparam><logLevel> spaced </logLevel>"
              "<defaultClientName>客户端/1.0</defaultClientName></btdownloadparam>");
  RepairConfig c(dir.Str());
  EXPECT_EQ(c.torrentURL, "http://127.0.0.1/a?x=1&y=2");
  EXPECT_EQ(c.btdownloadparam.logLevel, " spaced ");
  EXPECT_EQ(c.btdownloadparam.defaultClientName, "客户端/1.0");
}

TEST(RepairConfig, FolderIsMadeAbsoluteWithoutTrailingSeparator) {
  TempDir dir;
  WriteConfig(dir, "<infoRefreshInt>333</infoRefreshInt>");
  // Both separators at the end are dropped, not just one, and configPath is built from the cleaned
  // folder, so it holds a single one before the file name.
  RepairConfig withSeparator(dir.Str() + S + S);
  EXPECT_EQ(withSeparator.exeDir, dir.Str());
  EXPECT_EQ(withSeparator.configPath, dir.Str() + S + "qn_mw_cfg.xml");
  EXPECT_EQ(withSeparator.infoRefreshInt, 333);

  const fs::path before = fs::current_path();
  // The bare folder name only resolves from the parent, so the working directory moves there for
  // the construction.
  fs::current_path(dir.Path().parent_path());
  RepairConfig relative(dir.Path().filename().string());
  // Put back before the checks, because the working directory belongs to the whole process. exeDir
  // was made absolute during construction, so it still holds.
  fs::current_path(before);
  EXPECT_EQ(relative.exeDir, dir.Str());
  EXPECT_EQ(relative.infoRefreshInt, 333);
}

TEST(RepairConfig, UnknownFolderGivesDefaultsAndEmptyPaths) {
  RepairConfig c("");
  EXPECT_EQ(c.exeDir, "");
  EXPECT_EQ(c.driveRoot, "");
  EXPECT_EQ(c.configPath, S + "qn_mw_cfg.xml");
  ExpectAllDefaults(c);
  EXPECT_EQ(c.fileState.kind, ConfigFileState::Kind::NoFolder);
}

// Two sets of defaults exist: those of the record itself and those the configuration puts in for
// absent keys. They differ in six fields, for example waitRetry 5 against 10 and uploadRate 1024
// against 204800, so a change to one set does not carry over to the other.
TEST(BtDownloadParam, FreshRecordHoldsTheEngineValuesConfigHoldsItsDefaults) {
  const BtDownloadParam fresh;
  EXPECT_EQ(fresh.downloadLimit, 10240);
  EXPECT_EQ(fresh.uploadLimit, 10240);
  EXPECT_EQ(fresh.waitRetry, 5);
  EXPECT_FLOAT_EQ(fresh.downloadRate, 10240.0f);
  EXPECT_FLOAT_EQ(fresh.uploadRate, 1024.0f);
  EXPECT_EQ(fresh.bindToInterface, "");
  EXPECT_FALSE(fresh.enableIPFilter || fresh.enableProtocolEncryption || fresh.enableDHT ||
               fresh.enableProxy || fresh.enableCompactStorage);
  EXPECT_EQ(fresh.listenPort, 7991);
  EXPECT_EQ(fresh.maxHalfOpenConnNo, 10);
  EXPECT_EQ(fresh.urlseedWaitRetry, 10);
  EXPECT_EQ(fresh.pollInterval, 2);
  EXPECT_EQ(fresh.uploadSlotsLimit, 100);
  EXPECT_EQ(fresh.handle_MaxConn, 1024);
  EXPECT_EQ(fresh.handle_MaxUpload, 1024);
  EXPECT_EQ(fresh.handle_Sequenced_Download_Threshold, 15);
  EXPECT_FLOAT_EQ(fresh.preferredRatio, 1.0f);
  EXPECT_EQ(fresh.defaultSavePath, "./");
  EXPECT_EQ(fresh.defaultClientName, "tovik5client/0.13.0.0");
  EXPECT_EQ(fresh.logLevel, "other");

  TempDir dir;
  // The folder has no configuration file, so these are the values for absent keys. The reference
  // to the member keeps the temporary configuration alive for the checks below.
  const BtDownloadParam& loaded = RepairConfig(dir.Str()).btdownloadparam;
  EXPECT_EQ(loaded.downloadLimit, 204800);
  EXPECT_EQ(loaded.uploadLimit, 102400);
  EXPECT_EQ(loaded.waitRetry, 10);
  EXPECT_FLOAT_EQ(loaded.downloadRate, 204800.0f);
  EXPECT_FLOAT_EQ(loaded.uploadRate, 204800.0f);
  EXPECT_EQ(loaded.bindToInterface, "null");
}

TEST(HttpServerParam, NewRecordHoldsTheDefaults) {
  // Unlike BtDownloadParam, this record starts with the same values the configuration uses when
  // the file is silent.
  const HttpServerParam server;
  EXPECT_EQ(server.serverIP, "192.168.1.10");
  EXPECT_EQ(server.loginUser, "patchadmin");
  EXPECT_TRUE(server.loginPass == "305927");
  EXPECT_EQ(server.loginPort, 21);
}

// A rate cap's text, what it gives in KiB/s, and whether it is a bad value (no cap and a
// warning on the log page). Absent and empty elements are no cap without a warning.
struct RateLimitCase {
  const char* name;
  const char* element;  // nullptr: the key is left out
  int expected;
  bool warned;
};

class RepairConfigRateLimitTest : public ::testing::TestWithParam<RateLimitCase> {};

TEST_P(RepairConfigRateLimitTest, ReadsKiBPerSecondAndWarnsOfBadValues) {
  const RateLimitCase& c = GetParam();
  for (const std::string key : {"downloadRateLimit", "uploadRateLimit"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    // The other key holds a good cap, which a bad value here must not disturb.
    const std::string other = key == "downloadRateLimit" ? "uploadRateLimit" : "downloadRateLimit";
    std::string body = "<" + other + ">77</" + other + ">";
    if (c.element) body += "<" + key + ">" + c.element + "</" + key + ">";
    WriteConfig(dir, body);
    const RepairConfig config(dir.Str());
    const ui::RateLimits& limits = config.rateLimits;
    EXPECT_EQ(key == "downloadRateLimit" ? limits.downloadRateLimit : limits.uploadRateLimit,
              c.expected);
    EXPECT_EQ(key == "downloadRateLimit" ? limits.uploadRateLimit : limits.downloadRateLimit, 77);
    if (c.warned) {
      ASSERT_EQ(config.warnings.size(), 1u);
      EXPECT_EQ(config.warnings[0], "配置文件qn_mw_cfg.xml中" + key + "的值“" +
                                        std::string(c.element) + "”无效，使用默认值0（不限速）");
    } else {
      EXPECT_TRUE(config.warnings.empty()) << config.warnings.front();
    }
  }
}

// Stricter than atoi: after trimming blanks at the ends, the text must be digits with at most one
// K or M directly behind. 2M is 2 * 1024 = 2048. The limit 2097151 applies after the suffix, so
// 2047M = 2096128 passes and 2048M = 2097152 does not. Huge is beyond even 64 bits and must still
// be refused rather than wrap round.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairConfigRateLimitTest,
    ::testing::Values(
        RateLimitCase{"Absent", nullptr, 0, false}, RateLimitCase{"Empty", "", 0, false},
        RateLimitCase{"Zero", "0", 0, false}, RateLimitCase{"Plain", "512", 512, false},
        RateLimitCase{"Blanks", " \t1024\n ", 1024, false},
        RateLimitCase{"LeadingZeros", "0064", 64, false},
        RateLimitCase{"SuffixK", "512K", 512, false},
        RateLimitCase{"SuffixLowerK", "300k", 300, false},
        RateLimitCase{"SuffixM", "2M", 2048, false},
        RateLimitCase{"SuffixLowerM", "1m", 1024, false},
        RateLimitCase{"Highest", "2097151", 2097151, false},
        RateLimitCase{"HighestInM", "2047M", 2047 * 1024, false},
        RateLimitCase{"AboveHighest", "2097152", 0, true},
        RateLimitCase{"AboveHighestInM", "2048M", 0, true},
        RateLimitCase{"Huge", "99999999999999999999", 0, true},
        RateLimitCase{"Negative", "-5", 0, true}, RateLimitCase{"Plus", "+5", 0, true},
        RateLimitCase{"Fraction", "1.5", 0, true}, RateLimitCase{"FractionM", "1.5M", 0, true},
        RateLimitCase{"Word", "fast", 0, true}, RateLimitCase{"TrailingText", "512kb", 0, true},
        RateLimitCase{"OtherSuffix", "5G", 0, true}, RateLimitCase{"SuffixAlone", "K", 0, true},
        RateLimitCase{"SpaceBeforeSuffix", "512 K", 0, true},
        RateLimitCase{"BlankIsEmpty", "  ", 0, false}),
    [](const ::testing::TestParamInfo<RateLimitCase>& info) { return info.param.name; });

TEST(RateLimitBytes, KiBBecomeBytesAndZeroStaysNoCap) {
  EXPECT_EQ(ui::RateLimitBytes(0), 0);
  EXPECT_EQ(ui::RateLimitBytes(1), 1024);
  EXPECT_EQ(ui::RateLimitBytes(ui::kMaxRateLimit), ui::kMaxRateLimit * 1024);
  EXPECT_GT(ui::RateLimitBytes(ui::kMaxRateLimit), 0) << "the highest cap fits the library's int";
}

// The keys whose values the configuration checks say so when a value gives way to its
// default (or, for the refresh pace, to the nearer bound), one line each, in the order of
// the keys; good values say nothing.
TEST(RepairConfig, EveryValueThatGivesWayToItsDefaultIsNamed) {
  TempDir dir;
  WriteConfig(dir,
              "<infoRefreshInt>5</infoRefreshInt><torrentSavename>../x.torrent</torrentSavename>"
              "<downloadRateLimit>lots</downloadRateLimit><uploadRateLimit>-1</uploadRateLimit>");
  // Four values fail their checks for different reasons: 5 is below the range, the name holds a
  // separator, lots is no number and -1 has a sign.
  const RepairConfig bad(dir.Str());
  EXPECT_EQ(bad.infoRefreshInt, 50);
  EXPECT_EQ(bad.torrentSavename, "tmpTorrent.torrent");
  // Comparing whole lists fixes count, wording and order at once. The refresh line states the
  // bound used, the others the default.
  EXPECT_EQ(bad.warnings,
            (std::vector<std::string>{
                "配置文件qn_mw_cfg.xml中infoRefreshInt的值“5”超出范围50～10000，使用50",
                "配置文件qn_mw_cfg.xml中torrentSavename的值“../x.torrent”无效，使用默认值"
                "tmpTorrent.torrent",
                "配置文件qn_mw_cfg.xml中downloadRateLimit的值“lots”无效，使用默认值0（不限速）",
                "配置文件qn_mw_cfg.xml中uploadRateLimit的值“-1”无效，使用默认值0（不限速）"}));

  // Overwrites the same file; bad has been read already and is not touched by it.
  WriteConfig(dir,
              "<infoRefreshInt>300</infoRefreshInt><torrentSavename>x.torrent</torrentSavename>"
              "<downloadRateLimit>2M</downloadRateLimit><uploadRateLimit>64</uploadRateLimit>");
  const RepairConfig good(dir.Str());
  EXPECT_TRUE(good.warnings.empty()) << good.warnings.front();
  EXPECT_EQ(good.rateLimits.downloadRateLimit, 2048);
  EXPECT_EQ(good.rateLimits.uploadRateLimit, 64);
}

}  // namespace
}  // namespace mendwell

namespace mendwell {
namespace {

// repairLog: 1 (the default) keeps the log file, 0 writes none; any other text keeps the
// default and says so on the log page.
TEST(RepairConfigRepairLogTest, OneKeepsZeroTurnsOffOtherTextsWarn) {
  struct Case {
    const char* leaf;  // nullptr: no element
    bool on;
    bool warned;
  } cases[] = {{nullptr, true, false}, {"1", true, false},  {"0", false, false},
               {"", true, false},      {"yes", true, true}, {"00", true, true}};
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir.Path() / "qn_mw_cfg.xml",
                    std::string("<root>") +
                        (c.leaf ? std::string("<repairLog>") + c.leaf + "</repairLog>" : "") +
                        "</root>");
    const RepairConfig config(dir.Str());
    EXPECT_EQ(config.repairLog, c.on) << (c.leaf ? c.leaf : "none");
    EXPECT_EQ(config.warnings.size(), c.warned ? 1u : 0u) << (c.leaf ? c.leaf : "none");
    if (c.warned)
      EXPECT_EQ(config.warnings[0], std::string("配置文件qn_mw_cfg.xml中repairLog的值“") + c.leaf +
                                        "”无效，使用默认值1");
  }
}

}  // namespace
}  // namespace mendwell
