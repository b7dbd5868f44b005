// File input and output of the export, failing with the system's
// description of the error rather than a code.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_EXPORT_FILE_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_EXPORT_FILE_H_

#include <string>
#include <string_view>

namespace velto {

// "No space left on device" and the like.
std::string describe_error(int error);

// The whole file into `bytes`; "" or the failure's description. Files
// beyond 4 GiB (more than a GLB's length field can hold) are refused.
std::string read_file_bytes(const std::string& path, std::string& bytes);

// Creates or replaces the file with `bytes`; "" or the description.
std::string write_file_bytes(const std::string& path, std::string_view bytes);

// A file written through a buffer that the caller fills and flushes when
// full. Every method answers "" or the description of the failure.
class BufferedFile {
 public:
  static constexpr std::size_t kFlushSize = 1 << 20;

  BufferedFile() = default;
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  std::string create(const std::string& path);
  std::string& buffer() { return buffer_; }
  std::string flush_when_full() { return buffer_.size() >= kFlushSize ? flush() : std::string(); }
  std::string flush();
  // Flushes and closes.
  std::string finish();

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_EXPORT_FILE_H_
