/*
 * Exercises the file manager, the streams and the command-line folder settings against real files
 * in a scoped test environment. The fixture supplies paths below that environment's root, and
 * tests build small trees there, then check both results and error codes. The stream test reads
 * stream output back through the file manager, so it depends on whole-file reads working. The last
 * test needs no fixture and creates its own scoped environment, because it changes the
 * process-wide folder settings.
 */
#include "os/foundation/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/foundation/Environment.h"
#include "os/foundation/InputStream.h"
#include "os/foundation/OutputStream.h"
#include "os/foundation/TestSupport.h"

namespace os::foundation {
namespace {

// GoogleTest builds a new fixture for each test, so each gets its own ScopedEnvironment. The
// manager reference can be shared because FileManager has no data members.
class FileManagerTest : public ::testing::Test {
 protected:
  FileManager& fm = FileManager::defaultManager();
  testsupport::ScopedEnvironment env_;
  std::string at(const std::string& relative) const { return env_.root() + "/" + relative; }
};

// The array initialiser calls each accessor, so the folders have been requested before the loop
// checks that they exist on disk.
TEST_F(FileManagerTest, ContainerFoldersAreMadeOnDemand) {
  const std::pair<std::string, std::string> folders[] = {
      {FileManager::homeDirectory(), env_.container()},
      {FileManager::documentsDirectory(), env_.container() + "/Documents"},
      {FileManager::libraryDirectory(), env_.container() + "/Library"},
      {FileManager::cachesDirectory(), env_.container() + "/Library/Caches"},
      {FileManager::preferencesDirectory(), env_.container() + "/Library/Preferences"},
      {FileManager::temporaryDirectory(), env_.container() + "/tmp"},
      {FileManager::deviceDirectory(), env_.device()},
  };
  for (const auto& [got, expected] : folders) {
    EXPECT_EQ(got, expected);
    // Starts false so that a lookup which fails to set it cannot pass the combined check below.
    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExistsAtPath(got, &isDirectory) && isDirectory) << got;
  }
}

TEST_F(FileManagerTest, CreateListAndInspect) {
  ErrorPtr error;
  EXPECT_TRUE(fm.createDirectoryAtPath(at("a/b/c"), true, &error));
  EXPECT_TRUE(fm.createDirectoryAtPath(at("a/b/c"), true)) << "an existing folder is fine";
  // The parent "x" does not exist, so the single mkdir fails with ENOENT and an error must be
  // filled in.
  EXPECT_FALSE(fm.createDirectoryAtPath(at("x/y"), false, &error)) << "no intermediates asked";
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kCocoaErrorDomain);

  ASSERT_TRUE(FileManager::writeString("hello", at("a/one.txt")));
  ASSERT_TRUE(FileManager::writeString("", at("a/b/two.txt")));
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(at("a")), (std::vector<std::string>{"b", "one.txt"}));
  // Sorting is by whole relative path, so "b" comes before "b/c" and "b/two.txt", and "one.txt"
  // follows them. The empty folder "b/c" is listed as well.
  EXPECT_EQ(fm.subpathsOfDirectoryAtPath(at("a")),
            (std::vector<std::string>{"b", "b/c", "b/two.txt", "one.txt"}));
  EXPECT_TRUE(fm.contentsOfDirectoryAtPath(at("missing"), &error).empty());
  // ENOENT from the folder iterator passes through readCode to become 260.
  EXPECT_EQ(error->code(), kFileReadNoSuchFileError);

  // Starts true, so the check for false proves that the call wrote the flag.
  bool isDirectory = true;
  EXPECT_TRUE(fm.fileExistsAtPath(at("a/one.txt"), &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_FALSE(fm.fileExistsAtPath(at("a/none")));
  EXPECT_FALSE(fm.fileExistsAtPath(""));

  Value attributes = fm.attributesOfItemAtPath(at("a/one.txt"));
  // The five bytes of "hello", with no terminator counted.
  EXPECT_EQ(attributes[kFileSize].asUInt(), 5u);
  EXPECT_EQ(attributes[kFileType].str(), kFileTypeRegular);
  EXPECT_TRUE(attributes[kFileModificationDate].isDate());
  EXPECT_TRUE(attributes[kFileCreationDate].isDate());
  // A zeroed or unfilled timestamp would fall far below 1.6e9 seconds.
  EXPECT_GT(attributes[kFileModificationDate].date().timeIntervalSince1970, 1.6e9)
      << "real file time";
  EXPECT_EQ(fm.attributesOfItemAtPath(at("a"))[kFileType].str(), kFileTypeDirectory);
  EXPECT_TRUE(fm.attributesOfItemAtPath(at("none"), &error).isNil());

  auto free = fm.freeDiskSpaceForPath(env_.root());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  // Total size counts all blocks, and free space only those open to ordinary users, so the total
  // can never be the smaller one.
  EXPECT_GE(fm.attributesOfFileSystemForPath(env_.root())[kFileSystemSize].asUInt(), *free);
}

TEST_F(FileManagerTest, MoveCopyAndRemove) {
  fm.createDirectoryAtPath(at("src/sub"));
  // The false selects the direct write, so this tree covers both ways of writing a file.
  FileManager::writeString("x", at("src/f.txt"), false);
  FileManager::writeString("y", at("src/sub/g.txt"));
  ErrorPtr error;
  EXPECT_TRUE(fm.copyItemAtPath(at("src"), at("copy"), &error));
  // Reading a file from the nested folder shows that the copy went below the top level.
  EXPECT_EQ(*FileManager::stringWithContentsOfFile(at("copy/sub/g.txt")), "y");
  EXPECT_FALSE(fm.copyItemAtPath(at("src"), at("copy"), &error)) << "the destination exists";
  EXPECT_EQ(error->code(), kFileWriteFileExistsError);

  EXPECT_TRUE(fm.moveItemAtPath(at("copy"), at("moved")));
  // A move must leave nothing behind at the old path, whichever way it was carried out.
  EXPECT_FALSE(fm.fileExistsAtPath(at("copy")));
  EXPECT_TRUE(fm.fileExistsAtPath(at("moved/f.txt")));
  // The source still exists here, so the refusal comes from the occupied destination and not from
  // a missing item.
  EXPECT_FALSE(fm.moveItemAtPath(at("src"), at("moved"), &error));
  EXPECT_EQ(error->code(), kFileWriteFileExistsError);
  EXPECT_FALSE(fm.moveItemAtPath(at("nothing"), at("elsewhere"), &error));

  EXPECT_TRUE(fm.removeItemAtPath(at("moved")));
  EXPECT_FALSE(fm.fileExistsAtPath(at("moved")));
  // The second removal finds nothing, and reports that as an error instead of treating it as
  // already done.
  EXPECT_FALSE(fm.removeItemAtPath(at("moved"), &error));
  EXPECT_EQ(error->code(), kFileNoSuchFileError);
}

TEST_F(FileManagerTest, AtomicWritesReplaceWholeAndKeepTheMode) {
  ASSERT_TRUE(FileManager::writeData(os::Data{1, 2, 3}, at("f.bin"), true, nullptr, 0600));
  // One byte replaces three, so leftovers of the longer old contents would show up in the next
  // comparison.
  ASSERT_TRUE(FileManager::writeData(os::Data{9}, at("f.bin"), true, nullptr, 0600));
  EXPECT_EQ(*FileManager::dataWithContentsOfFile(at("f.bin")), (os::Data{9}));
  struct stat st {};
  ASSERT_EQ(::stat(at("f.bin").c_str(), &st), 0);
  // The temporary file's mode becomes the destination's through the rename, so 0600 must hold
  // after the replacement too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(env_.root()).size(), 2u)
      << "only Bundle and f.bin: no temporary left";

  ErrorPtr error;
  // The temporary file belongs in the destination's folder, so a missing folder already fails the
  // open; writeData does not create parents.
  EXPECT_FALSE(FileManager::writeData(os::Data{1}, at("no/such/folder/f"), true, &error));
  ASSERT_TRUE(error);
  EXPECT_FALSE(FileManager::dataWithContentsOfFile(at("missing"), &error));
  EXPECT_EQ(error->code(), kFileReadNoSuchFileError);
  // The folder itself can be opened read-only; it is the directory check after fstat that rejects
  // it.
  EXPECT_FALSE(FileManager::dataWithContentsOfFile(env_.root(), &error))
      << "a folder is not read as a file";
}

TEST_F(FileManagerTest, StreamsOnFilesAndMemory) {
  auto out = OutputStream::outputStreamToFileAtPath(at("log.txt"), false);
  EXPECT_EQ(out->write(reinterpret_cast<const std::uint8_t*>("x"), 1), -1) << "not open yet";
  out->open();
  EXPECT_TRUE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write(reinterpret_cast<const std::uint8_t*>("abc"), 3), 3);
  out->close();
  // The true asks for appending, so the earlier "abc" must survive and "def" follow it.
  auto append = OutputStream::outputStreamToFileAtPath(at("log.txt"), true);
  append->open();
  append->write(reinterpret_cast<const std::uint8_t*>("def"), 3);
  append->close();
  EXPECT_EQ(*FileManager::stringWithContentsOfFile(at("log.txt")), "abcdef");

  auto in = InputStream::inputStreamWithFileAtPath(at("log.txt"));
  in->open();
  // Smaller than the six-byte file on purpose of the loop: the reads return 4, then 2, then 0.
  std::uint8_t buffer[4];
  std::string read;
  long n;
  while ((n = in->read(buffer, sizeof buffer)) > 0)
    read.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
  // Tells a proper end, 0, from a failure, -1, since both would leave the loop.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(read, "abcdef");
  EXPECT_EQ(in->streamStatus(), StreamStatus::AtEnd);

  auto missing = InputStream::inputStreamWithFileAtPath(at("none"));
  missing->open();
  // open returns nothing, so a missing file shows only in the status and the stored error, and
  // later reads answer -1.
  EXPECT_EQ(missing->streamStatus(), StreamStatus::Error);
  EXPECT_TRUE(missing->streamError());
  EXPECT_EQ(missing->read(buffer, 4), -1);

  auto memory = OutputStream::outputStreamToMemory();
  memory->open();
  memory->write(reinterpret_cast<const std::uint8_t*>("body"), 4);
  EXPECT_EQ(memory->dataWrittenToMemory(), os::dataFromString("body"));
  auto fromData = InputStream::inputStreamWithData(os::dataFromString("xy"));
  fromData->open();
  EXPECT_TRUE(fromData->hasBytesAvailable());
  // Asking for 4 bytes when only 2 remain gives 2. The position then equals the data size, so no
  // bytes are available even though no read has returned 0 yet.
  EXPECT_EQ(fromData->read(buffer, 4), 2);
  EXPECT_FALSE(fromData->hasBytesAvailable());
}

TEST(Environment, ArgumentsSetTheFoldersAndAreRemoved) {
  testsupport::ScopedEnvironment env;  // restores the settings afterwards
  // Mixes both spellings, a flag followed by its value and a flag joined to it by an equals sign,
  // with arguments that must stay in their original order.
  std::vector<std::string> args{"app",      "--bundle", "/b",  "--verbose", "--container=/c",
                                "--device", "/d",       "tail"};
  Environment::applyArguments(args);
  EXPECT_EQ(args, (std::vector<std::string>{"app", "--verbose", "tail"}));
  EXPECT_EQ(Environment::bundlePath(), "/b");
  EXPECT_EQ(Environment::containerPath(), "/c");
  EXPECT_EQ(Environment::devicePath(), "/d");
  // With nothing after it, the flag has no value to take, so the list must come back unchanged.
  std::vector<std::string> dangling{"app", "--bundle"};
  Environment::applyArguments(dangling);
  EXPECT_EQ(dangling, (std::vector<std::string>{"app", "--bundle"}))
      << "a flag without its value is kept";
}

}  // namespace
}  // namespace os::foundation
