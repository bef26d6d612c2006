// Test support of the user-data tests: a fresh device root with the
// user-data folder, the "User.data" fixture from tools/userdata/make-userdata,
// and the sqlite3 shell as the reference, run on a copy of the database.
#ifndef NAVIGATION_USERDATA_TESTS_USERDATATESTSUPPORT_H
#define NAVIGATION_USERDATA_TESTS_USERDATATESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CAlarmPersistence.h"
#include "CGisDataDB.h"
#include "CRoutePersistence.h"
#include "CWptPersistence.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Cp936.h"

namespace userdatatest {

using Rows = std::vector<std::vector<std::wstring>>;

// An SQL text literal of the reference queries (apostrophes doubled).
inline std::string Lit(const std::wstring& text) {
  std::string out = "'";
  for (char c : platform::WideToUtf8(text)) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

class UserDataTest : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
  }
  void TearDown() override {
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    ControlTest::TearDown();
  }

  std::string DbHost() const { return device_.Host("ResidentFlash/UserData/User.data"); }

  // Writes the fixture database as "User.data".
  void MakeFixture() {
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(
                     std::string(CORVANE_SOURCE_DIR) + "/tools/userdata/make-userdata " + DbHost(), &out))
        << out;
  }

  // Rows of the sqlite3 shell running sql on a copy of "User.data" (with its
  // journal, when one lies beside it), columns split at the shell's ASCII
  // unit separator.
  Rows Cli(const std::string& sql) {
    const std::string copy = device_.base() + "/reference.db";
    std::filesystem::copy_file(DbHost(), copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(copy + "-journal");
    if (std::filesystem::exists(DbHost() + "-journal"))
      std::filesystem::copy_file(DbHost() + "-journal", copy + "-journal");
    const std::string script = device_.base() + "/reference.sql";
    std::ofstream(script, std::ios::binary) << ".mode ascii\n" << sql << ";\n";
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand("sqlite3 " + copy + " < " + script, &out)) << out;
    Rows rows;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\x1e', at);
      if (end == std::string::npos) end = out.size();
      std::vector<std::wstring> cols;
      const std::string row = out.substr(at, end - at);
      size_t c = 0;
      while (true) {
        const size_t e = row.find('\x1f', c);
        cols.push_back(
            platform::Utf8ToWide(row.substr(c, e == std::string::npos ? std::string::npos : e - c)));
        if (e == std::string::npos) break;
        c = e + 1;
      }
      rows.push_back(cols);
      at = end + 1;
    }
    return rows;
  }
  // The first column of every reference row as an int.
  std::vector<int> CliIds(const std::string& sql) {
    std::vector<int> ids;
    for (const auto& r : Cli(sql)) ids.push_back(std::stoi(r.at(0)));
    return ids;
  }
  int CliInt(const std::string& sql) {
    const Rows rows = Cli(sql);
    return rows.empty() ? -999 : std::stoi(rows.at(0).at(0));
  }
};

}  // namespace userdatatest

#endif  // NAVIGATION_USERDATA_TESTS_USERDATATESTSUPPORT_H
