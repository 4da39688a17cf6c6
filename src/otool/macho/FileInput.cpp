#include "otool/macho/FileInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace obrelle::macho {

namespace {

// The mappings this thread has open, the latest first: a fault is ours only when it lies in
// one of them, and the fault is always taken on the thread that reads.
thread_local MappedFile* tOpenMappings = nullptr;

struct sigaction gPreviousAction {};
std::uintptr_t gPageSize = 4096;

// The reason in the C locale's words, whatever locale the process has set: a window sets the
// user's, a child process never sets one, and both must write the same listing.
std::string errorText(int error) {
#if defined(__GLIBC__)
  if (const char* text = strerrordesc_np(error)) return text;
  return "Unknown error " + std::to_string(error);
#else
  return std::strerror(error);
#endif
}

// A SIGBUS that is not ours goes where it would have gone without us.
void forward(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPreviousAction;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // A fault happens again when the handler returns, now with the default action; a signal
  // that was sent is sent again.
  if (info->si_code <= 0) raise(signal);
}

}  // namespace

const char* kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

// Friend of MappedFile: the signal handler and its registration.
struct MappedFileGuard {
  // A mapped file that shrinks faults with SIGBUS when a page past its new end is read. The
  // page becomes a page of zeros, the file is marked, and the read goes on: the listing is
  // then thrown away for a message, and nothing else in the process is disturbed.
  static void onBusError(int signal, siginfo_t* info, void* context) {
    if (info->si_code > 0) {
      const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
      for (MappedFile* file = tOpenMappings; file != nullptr; file = file->previous_) {
        const auto start = reinterpret_cast<std::uintptr_t>(file->data_);
        if (address < start || address - start >= file->size_) continue;
        void* page = reinterpret_cast<void*>(address & ~(gPageSize - 1));
        if (mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        file->shrank_ = 1;
        return;
      }
    }
    forward(signal, info, context);
  }

  static void install() {
    static std::once_flag once;
    std::call_once(once, [] {
      if (const long size = sysconf(_SC_PAGESIZE); size > 0) gPageSize = static_cast<std::uintptr_t>(size);
      sigaction(SIGBUS, nullptr, &gPreviousAction);
      struct sigaction action {};
      action.sa_sigaction = onBusError;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      sigaction(SIGBUS, &action, nullptr);
    });
  }

  static void add(MappedFile& file) {
    file.previous_ = tOpenMappings;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tOpenMappings = &file;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

  static void remove(MappedFile& file) {
    MappedFile** link = &tOpenMappings;
    while (*link != nullptr && *link != &file) link = &(*link)->previous_;
    if (*link != nullptr) *link = file.previous_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
};

MappedFile::~MappedFile() {
  if (!mapped_) return;
  MappedFileGuard::remove(*this);
  munmap(const_cast<unsigned char*>(data_), size_);
}

namespace {

// Whether the file open at fd is a regular file no larger than the readers take; its size
// when it is, else error set to the reason.
bool checkOpenedFile(int fd, std::size_t& size, std::string& error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = errorText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = kindOfNonRegular(st.st_mode);
  } else if (static_cast<std::uint64_t>(st.st_size) > MappedFile::kLargestFile) {
    error = "is larger than " + std::to_string(MappedFile::kLargestFile >> 30) + " GiB";
  } else {
    size = static_cast<std::size_t>(st.st_size);
    return true;
  }
  return false;
}

// The file at path opened for reading, when it is a regular file no larger than the readers
// take; else -1, with error set to the reason.
int openRegularFile(const char* path, std::size_t& size, std::string& error) {
  // Look before opening: opening a FIFO for reading would wait for a writer.
  struct stat before {};
  if (stat(path, &before) != 0) {
    error = errorText(errno);
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    error = kindOfNonRegular(before.st_mode);
    return -1;
  }
  // The path may have been replaced between the look and the open: O_NONBLOCK keeps a FIFO
  // from blocking the open, and fstat checks what was actually opened.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errorText(errno);
    return -1;
  }
  if (checkOpenedFile(fd, size, error)) return fd;
  close(fd);
  return -1;
}

// Reads length bytes at offset into into; the part past the file's end, when it has shrunk,
// reads as zeros and sets shrank. False on a read error, with error set.
bool readAt(int fd, unsigned char* into, std::uint64_t offset, std::size_t length, bool& shrank, std::string& error) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errorText(errno);
      return false;
    }
    if (n == 0) {
      std::memset(into + got, 0, length - got);
      shrank = true;
      return true;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool MappedFile::open(const char* path, std::string& error) {
  const int fd = openRegularFile(path, size_, error);
  return fd >= 0 && load(fd, error);
}

bool MappedFile::open(int descriptor, std::string& error) {
  const int fd = dup(descriptor);
  if (fd < 0) {
    error = errorText(errno);
    return false;
  }
  if (!checkOpenedFile(fd, size_, error)) {
    close(fd);
    return false;
  }
  return load(fd, error);
}

bool MappedFile::load(int fd, std::string& error) {
  if (size_ == 0) {
    close(fd);
    return true;
  }
  if (size_ <= kLargestFileRead) {
    read_.reset(new unsigned char[size_]);
    bool shrank = false;
    const bool read = readAt(fd, read_.get(), 0, size_, shrank, error);
    close(fd);
    if (!read) {
      read_.reset();
      size_ = 0;
      return false;
    }
    shrank_ = shrank ? 1 : 0;
    data_ = read_.get();
    return true;
  }
  MappedFileGuard::install();
  void* data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapError = errno;
  close(fd);
  if (data == MAP_FAILED) {
    error = errorText(mapError);
    size_ = 0;
    return false;
  }
  data_ = static_cast<const unsigned char*>(data);
  mapped_ = true;
  MappedFileGuard::add(*this);
  return true;
}

namespace {

constexpr std::size_t kLargestScratch = std::size_t{16} << 20;
constexpr std::size_t kMappedZeros = std::size_t{1} << 20;

// A buffer of zeros. A large one is mapped anonymously: its pages cost nothing until a part
// is read into them, where calloc on a thread's arena writes every byte of zeros first.
unsigned char* zeros(std::size_t size) {
  if (size < kMappedZeros) return static_cast<unsigned char*>(std::calloc(size, 1));
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
}
void freeZeros(unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr) return;
  if (size < kMappedZeros)
    std::free(bytes);
  else
    munmap(bytes, size);
}

// A thread's buffer for the files it reads in parts, kept from one file to the next: a fresh
// buffer for each would be zeroed and have its pages faulted in again. Between files it is all
// zeros: the parts read are zeroed when their file is done. A larger file, or a second one
// open at once on the thread, gets a buffer of its own.
struct Scratch {
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { freeZeros(bytes, capacity); }
  // At least size bytes of zeros; false when there is no memory for them.
  bool grow(std::size_t size) {
    if (size <= capacity) return true;
    freeZeros(bytes, capacity);
    bytes = zeros(size);
    capacity = bytes ? size : 0;
    return bytes != nullptr;
  }
  unsigned char* bytes = nullptr;
  std::size_t capacity = 0;
  bool inUse = false;
};
thread_local Scratch tScratch;

}  // namespace

PartlyReadFile::~PartlyReadFile() {
  if (fd_ >= 0) close(fd_);
  if (data_ == nullptr) return;
  if (!fromScratch_) {
    freeZeros(data_, std::max<std::size_t>(size_, 1));
    return;
  }
  for (const auto& [offset, length] : written_) std::memset(data_ + offset, 0, length);
  tScratch.inUse = false;
}

bool PartlyReadFile::open(const char* path, std::string& error) {
  fd_ = openRegularFile(path, size_, error);
  if (fd_ < 0) return false;
  if (size_ <= kLargestScratch && !tScratch.inUse && tScratch.grow(std::max<std::size_t>(size_, 1))) {
    tScratch.inUse = true;
    fromScratch_ = true;
    data_ = tScratch.bytes;
    return true;
  }
  data_ = zeros(std::max<std::size_t>(size_, 1));
  if (data_ == nullptr) {
    error = "cannot be read: out of memory";
    return false;
  }
  return true;
}

bool PartlyReadFile::readInto(std::uint64_t offset, std::uint64_t length, unsigned char* into, std::string& error) {
  if (offset >= size_) return true;
  length = std::min<std::uint64_t>(length, size_ - offset);
  bool shrank = false;
  if (!readAt(fd_, into, offset, static_cast<std::size_t>(length), shrank, error)) return false;
  shrank_ = shrank_ || shrank;
  return true;
}

bool PartlyReadFile::read(std::uint64_t offset, std::uint64_t length, std::string& error) {
  if (offset >= size_) return true;
  length = std::min<std::uint64_t>(length, size_ - offset);
  if (fromScratch_) written_.emplace_back(offset, length);
  bool shrank = false;
  if (!readAt(fd_, data_ + offset, offset, static_cast<std::size_t>(length), shrank, error)) return false;
  shrank_ = shrank_ || shrank;
  return true;
}

}  // namespace obrelle::macho
