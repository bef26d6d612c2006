/*
 * Tests the registry calls against a store kept in a file below a test device root. Values are
 * written through key handles, the store is reloaded to prove that they came from the file, and
 * damaged files are put in place to see them set aside. The later tests make saves fail and
 * compare text dumps of the whole tree, in memory and after a reload, with the tree before the
 * call. Key and value names match without regard to case throughout.
 */
#include "platform/Registry.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Kernel.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/Durability.h"

namespace {

using RegistryTest = platform::testing::DeviceRootTest;

// RegSetValueEx takes data of every type as bytes, so strings and numbers go through this cast
// with their size in bytes.
const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

TEST_F(RegistryTest, ValuesSurviveReloadingTheStore) {
  HKEY key;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\Compass", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  const wchar_t name[] = L"电子罗盘 Compass";  // Chinese text and ASCII
  // The top bit is set (-10 as a signed number), so a store that parsed it as a signed or narrower
  // number would show up here.
  const DWORD offset = 0xFFFFFFF6u;
  const BYTE blob[] = {0x00, 0xFF, 0x10, 0x80};
  // The literal adds its own terminator after the written one, giving the empty string that ends a
  // list. The array holds 9 characters: 3 + 1 + 3 + 1 + 1, and sizeof passes them all.
  const wchar_t multi[] = L"one\0two\0";
  ASSERT_EQ(RegSetValueEx(key, L"Name", 0, REG_SZ, Bytes(name), sizeof name), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, L"OffsetX", 0, REG_DWORD, Bytes(&offset), sizeof offset), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, L"Blob", 0, REG_BINARY, Bytes(blob), sizeof blob), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, L"List", 0, REG_MULTI_SZ, Bytes(multi), sizeof multi), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // From here the answers have to come from the saved file, not from what the calls above left in
  // memory.
  platform::registry::ReloadForTest();

  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"drivers\\builtin\\COMPASS", 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t text[64];
  DWORD type = 0, size = sizeof text;
  ASSERT_EQ(RegQueryValueEx(key, L"name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(size, sizeof name);
  EXPECT_STREQ(text, name);
  DWORD value = 0;
  // The size is read as the buffer's capacity and overwritten with the data's length, so it is set
  // again before each query.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueEx(key, L"OffsetX", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(value, offset);
  BYTE got[8];
  size = sizeof got;
  ASSERT_EQ(RegQueryValueEx(key, L"Blob", nullptr, &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof blob);
  EXPECT_EQ(memcmp(got, blob, sizeof blob), 0);
  size = sizeof text;
  ASSERT_EQ(RegQueryValueEx(key, L"List", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_MULTI_SZ);
  EXPECT_EQ(size, sizeof multi);
  EXPECT_EQ(memcmp(text, multi, sizeof multi), 0);
  RegCloseKey(key);

  // The stored strings are UTF-16LE.
  std::string file = device_.Read("Registry/registry.dat");
  // Each character is stored low byte first in hex: U+7535 becomes 3575, U+5B50 becomes 505b.
  EXPECT_NE(file.find("3575505b577fd876"), std::string::npos);  // 电子罗盘
}

TEST_F(RegistryTest, SmallBuffersGetTheNeededSize) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Ident", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t desc[] = L"handheld";
  ASSERT_EQ(RegSetValueEx(key, L"Desc", 0, REG_SZ, Bytes(desc), sizeof desc), ERROR_SUCCESS);
  // The filler shows whether a failed query wrote anything: the value needs 9 characters with its
  // terminator and only 4 fit.
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, L"Desc", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof desc);
  EXPECT_EQ(small[0], L'x');  // nothing copied
  // With no data buffer the call is a question about the size, so it succeeds even though the size
  // passed in is 0.
  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, L"Desc", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof desc);
  EXPECT_EQ(RegQueryValueEx(key, L"None", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  wchar_t name[3];
  DWORD cch = 3;
  // Name lengths count characters, not bytes. "Desc" needs 4 and a terminator, so the call asks
  // for 5 when offered 3.
  EXPECT_EQ(RegEnumValue(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(cch, 5u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysAndValuesAreDeletedAndEnumerated) {
  HKEY root, key;
  DWORD disposition;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Test", 0, nullptr, 0, 0, nullptr, &root, &disposition),
            ERROR_SUCCESS);
  // Creating "B\Deep" also creates "B", so the root ends up with three direct subkeys. The mixed
  // case is there for the order check below.
  for (const wchar_t* sub : {L"B\\Deep", L"a", L"C"}) {
    ASSERT_EQ(RegCreateKeyEx(root, sub, 0, nullptr, 0, 0, nullptr, &key, &disposition), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // "A" opens the existing "a" instead of adding a fourth key. This handle stays open for the
  // value calls and for the deletion further down.
  ASSERT_EQ(RegCreateKeyEx(root, L"A", 0, nullptr, 0, 0, nullptr, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueEx(key, L"v", 0, REG_DWORD, Bytes(&one), sizeof one), ERROR_SUCCESS);

  std::vector<std::wstring> names;
  wchar_t name[32];
  for (DWORD i = 0;; ++i) {
    // The call replaces the capacity with the name's length, so a count carried over from "a"
    // would leave too little room for the next name.
    DWORD cch = 32;
    LONG rc = RegEnumKeyEx(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.push_back(name);
  }
  // The order ignores case, where plain character codes would put "a" last, and the key keeps the
  // spelling it was created with.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"B", L"C"}));

  EXPECT_EQ(RegDeleteValue(key, L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, L"v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(root, L"b"), ERROR_SUCCESS);  // with its subkey
  HKEY gone;
  EXPECT_EQ(RegOpenKeyEx(root, L"B\\Deep", 0, 0, &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(root, L"A"), ERROR_SUCCESS);
  // A handle to a deleted key fails instead of touching freed memory.
  EXPECT_NE(RegSetValueEx(key, L"v", 0, REG_DWORD, Bytes(&one), sizeof one), ERROR_SUCCESS);
  // The handle outlives its key and still has to be closed, once: the second close finds no such
  // handle.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  RegCloseKey(root);
}

TEST_F(RegistryTest, ACorruptStoreIsSetAsideAndStartsEmpty) {
  // "zz" is not hex, so the value line cannot be read. The sound key line before it is not kept
  // either: one bad line rejects the whole store.
  device_.Put("Registry/registry.dat", "CVREG 1\nK HKLM Ident\nV 4 Broken zz\n");
  HKEY key;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(device_.Exists("Registry/registry.dat.bad"));
  // The empty store that replaces the damaged one must be usable, so a new key has to survive a
  // save and a reload.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  platform::registry::ReloadForTest();
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Ident", 0, 0, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Key names the API cannot reach are damage: a name with a backslash would
// come back from the next save as a key and a subkey.
TEST_F(RegistryTest, KeyNamesWithBackslashOrNulAreDamage) {
  // Names are percent-escaped in the file: %5C is a backslash and %00 a NUL. The third store hides
  // the bad name below an ordinary key, and "Soft" must not survive on its own.
  const char* stores[] = {
      "CVREG 1\nK HKLM a%5Cb\nV 4 X 01000000\n",
      "CVREG 1\nK HKLM a%00b\nV 4 X 01000000\n",
      "CVREG 1\nK HKLM Soft\\a%5C\nV 4 X 01000000\n",
  };
  for (const char* store : stores) {
    // Removes the copy set aside by the previous pass, so that the check below can only be met by
    // this store.
    std::filesystem::remove(device_.root() + "/Registry/registry.dat.bad");
    device_.Put("Registry/registry.dat", store);
    platform::registry::ReloadForTest();
    HKEY key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"a", 0, 0, &key), ERROR_FILE_NOT_FOUND) << store;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Soft", 0, 0, &key), ERROR_FILE_NOT_FOUND) << store;
    EXPECT_TRUE(device_.Exists("Registry/registry.dat.bad")) << store;
    EXPECT_EQ(device_.Read("Registry/registry.dat.bad"), store);
  }
}

}  // namespace

namespace {

// The whole tree below key as text: names, types and data of values, then
// the subkeys in order.  Two dumps are equal exactly when the trees are.
std::wstring Dump(HKEY key, const std::wstring& indent = L"") {
  std::wstring out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    BYTE data[256];
    DWORD cch = 64, type = 0, size = sizeof data;
    // An error of any kind ends the loop, so trees dumped here must keep names below 64 characters
    // and data within 256 bytes.
    LONG rc = RegEnumValue(key, i, name, &cch, nullptr, &type, data, &size);
    if (rc != ERROR_SUCCESS) break;
    out += indent + L"V " + name + L" " + std::to_wstring(type) + L" ";
    // Data is written byte by byte in decimal: a DWORD of 1 named "Kept" gives "V Kept 4
    // 1,0,0,0,".
    for (DWORD b = 0; b < size; ++b) out += std::to_wstring(data[b]) + L",";
    out += L"\n";
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    DWORD cch = 64;
    if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub;
    // A key that is listed but cannot be opened leaves a mark in the text, so the dump differs
    // from that of a sound tree.
    if (RegOpenKeyEx(key, name, 0, 0, &sub) != ERROR_SUCCESS) return out + L"<unopenable " + name + L">";
    out += indent + L"K " + name + L"\n" + Dump(sub, indent + L" ");
    RegCloseKey(sub);
  }
  return out;
}

// Each call that saves the store, with a failed write or a failed sync of
// the new file: the call reports the failure, the tree in memory is what it
// was before the call, and the file on disk still holds that tree.
TEST_F(RegistryTest, AFailedSaveLeavesTreeAndFileAsTheyWere) {
  HKEY soft, key;
  // This handle is used by all the calls below, across several reloads, so it must stay valid when
  // the store is read again.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Soft", 0, nullptr, 0, 0, nullptr, &soft, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyEx(soft, L"Sub\\Deep", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  const DWORD one = 1, two = 2;
  ASSERT_EQ(RegSetValueEx(soft, L"Kept", 0, REG_DWORD, Bytes(&one), sizeof one), ERROR_SUCCESS);

  struct Case {
    const char* name;
    std::function<LONG()> call;
  };
  // Each call would really change the tree, so each needs a save. "New\Child" adds two keys that
  // must both be undone, and "kept" overwrites the existing "Kept" with 2.
  const Case calls[] = {
      {"create a key under a new key",
       [&] {
         HKEY k;
         LONG rc = RegCreateKeyEx(soft, L"New\\Child", 0, nullptr, 0, 0, nullptr, &k, nullptr);
         if (rc == ERROR_SUCCESS) RegCloseKey(k);
         return rc;
       }},
      {"set a new value",
       [&] { return RegSetValueEx(soft, L"Added", 0, REG_DWORD, Bytes(&two), sizeof two); }},
      {"overwrite a value",
       [&] { return RegSetValueEx(soft, L"kept", 0, REG_DWORD, Bytes(&two), sizeof two); }},
      {"delete a value", [&] { return RegDeleteValue(soft, L"Kept"); }},
      {"delete a key with its subkey", [&] { return RegDeleteKey(soft, L"Sub"); }},
  };
  const std::wstring before = Dump(HKEY_LOCAL_MACHINE);
  ASSERT_NE(before.find(L"Deep"), std::wstring::npos);
  for (const char* fault : {"write", "sync"}) {
    for (const Case& c : calls) {
      SCOPED_TRACE(std::string(c.name) + ", failed " + fault);
      // Clears earlier faults before arming one, so that the failure falls on the first write or
      // sync of the call under test.
      platform::faults::Reset();
      if (std::string(fault) == "write")
        platform::faults::FailNthWrite(1);
      else
        platform::faults::FailNthSync(1);
      EXPECT_EQ(c.call(), ERROR_WRITE_FAULT);
      // Disarmed before the tree is examined, so the dump and the reload run without faults.
      platform::faults::Reset();
      EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE), before);
      // The first dump covers the tree in memory. Reading the store again makes the second one
      // cover the file.
      platform::registry::ReloadForTest();
      EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE), before);
    }
  }
  RegCloseKey(soft);
}

// Every successful change reaches the disk as a durable replacement.
TEST_F(RegistryTest, ChangesAreSavedByADurableReplacement) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Soft", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Creating the key saved the store too. Resetting here leaves just the set and the delete, the 2
  // replacements expected below.
  platform::faults::Reset();
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueEx(key, L"V", 0, REG_DWORD, Bytes(&one), sizeof one), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key, L"V"), ERROR_SUCCESS);
  EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\Registry\\registry.dat", 2));
  RegCloseKey(key);
}

}  // namespace
