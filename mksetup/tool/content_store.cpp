// Parallel, streaming compression of file contents into per-worker spill files.
#include "content_store.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "format/checksum.h"
#include "project.h"
#include "temp_files.h"

namespace mkt {

namespace {

// Plain fseek takes a long, which has 32 bits on Windows, so a spill file beyond 2 GiB needs the
// 64-bit call.
void seek64(std::FILE* f, uint64_t at) {
#ifdef _WIN32
  if (_fseeki64(f, static_cast<__int64>(at), SEEK_SET) != 0)
#else
  if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0)
#endif
    throw std::runtime_error("cannot seek in a spill file");
}

}  // namespace

// The files are closed before they are removed, because Windows does not delete a file that is
// open this way. Each path stays tracked until its file has been removed.
ContentStore::~ContentStore() {
  for (std::FILE* f : files_)
    if (f) std::fclose(f);
  for (const std::string& p : paths_) {
    std::remove(p.c_str());
    untrack_temp_file(p);
  }
}

// Entry i of the result belongs to work[i], whatever order the workers take. A further call adds
// new spill files after the existing ones, so earlier results stay valid.
std::vector<StoredContent> ContentStore::compress_all(const std::vector<ContentJob>& work,
                                                      unsigned jobs, Progress* progress) {
  // hardware_concurrency() may return 0 when the number is unknown.
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  // No more workers than jobs, but at least one: 3 jobs on 8 cores make 3 spill files, and an
  // empty list still makes one.
  if (jobs > work.size()) jobs = std::max<unsigned>(1, static_cast<unsigned>(work.size()));
  int first_spill = static_cast<int>(files_.size());
  for (unsigned i = 0; i < jobs; i++) {
    std::string p = base_ + "." + std::to_string(files_.size());
    std::FILE* f = std::fopen(p.c_str(), "w+b");
    if (!f) throw std::runtime_error("cannot create the spill file " + p + ": " + std::strerror(errno));
    paths_.push_back(p);
    files_.push_back(f);
    track_temp_file(p);
  }
  std::vector<StoredContent> out(work.size());
  // Largest first, so a big file does not start last and leave the other threads idle; the
  // order of work changes nothing in the bytes of any file.
  std::vector<size_t> order(work.size());
  std::vector<uint64_t> sizes(work.size(), 0);
  for (size_t i = 0; i < work.size(); i++) {
    order[i] = i;
    std::error_code ec;
    // Sizes only steer the order, so an error is not reported here. file_size() then returns the
    // largest value, which puts the unreadable file first and lets its fopen fail early.
    if (!work[i].path.empty()) sizes[i] = std::filesystem::file_size(work[i].path, ec);
    if (work[i].premade) sizes[i] = work[i].premade->size();
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_lock;

  auto worker = [&](unsigned w) {
    std::FILE* spill = files_[first_spill + w];
    uint64_t spill_at = 0;
    std::vector<uint8_t> buffer;
    try {
      while (!failed) {
        // The atomic increment hands each position to exactly one worker.
        size_t n = next++;
        if (n >= work.size()) break;
        size_t i = order[n];
        const ContentJob& job = work[i];
        // An empty path stands for empty contents (the uninstaller record's).
        std::FILE* in = job.path.empty() ? nullptr : std::fopen(job.path.c_str(), "rb");
        if (!in && !job.path.empty()) throw InputError("cannot read " + job.path + ": " + std::strerror(errno));
        StoredContent c;
        c.spill = first_spill + static_cast<int>(w);
        c.offset = spill_at;
        uint32_t sum = 0;
        uint64_t read = 0;
        bool read_error = false;
        auto source = [&](uint8_t* buf, size_t cap) -> size_t {
          if (!in) return 0;
          size_t n = std::fread(buf, 1, cap, in);
          // Only noted here; the check after the stream turns it into an InputError.
          if (n < cap && std::ferror(in)) read_error = true;
          sum = fmt::checksum_update(sum, buf, n);
          read += n;
          if (progress) progress->bytes_done += n;
          return n;
        };
        auto sink = [&](const uint8_t* p, size_t n) {
          if (n && std::fwrite(p, 1, n, spill) != n)
            throw std::runtime_error("cannot write a spill file (disk full?)");
          spill_at += n;
        };
        auto stream = [&](mks::Compression compression) {
          try {
            // Premade contents bypass source, so for a job without a path file_size and checksum
            // stay 0.
            if (job.premade) sink(job.premade->data(), job.premade->size());
            else mks::stream_contents(source, sink, compression);
          } catch (...) {
            // The FILE is a raw handle, so it has to be closed before the exception leaves.
            if (in) std::fclose(in);
            throw;
          }
        };
        stream(job.compression);
        // The largest size accepted is 0xFFFFFFFF bytes, one less than 4 GiB.
        if (read_error || read > 0xFFFFFFFFull) {
          if (in) std::fclose(in);
          if (read_error) throw InputError("cannot read " + job.path);
          throw InputError(job.path + ": files of 4 GiB or more cannot be put into a setup");
        }
        c.stored_size = spill_at - c.offset;
        if (in && c.stored_size > read) {
          // The method made the contents longer (data that does not compress): they are
          // written again as deflate's stored blocks, which any reader of the method takes
          // and which decode at the speed of a copy, and the shorter of the two is kept.
          const uint64_t second = spill_at, first_read = read;
          const uint32_t first_sum = sum;
          // Takes the first pass back, so the second does not count the bytes twice.
          if (progress) progress->bytes_done -= first_read;
          read = 0;
          sum = 0;
          if (std::fseek(in, 0, SEEK_SET) != 0) read_error = true;
          else stream(mks::Compression{mks::Method::Deflate, 0});
          // Both passes must have seen the same bytes, or the checksum would not fit the version
          // that is kept.
          if (read_error || read != first_read || sum != first_sum) {
            std::fclose(in);
            if (read_error) throw InputError("cannot read " + job.path);
            throw InputError(job.path + " changed while it was read");
          }
          // Say 1000 source bytes became 1040 and then 1011. The second version is kept and the
          // 1040 bytes before it remain as an unused gap. Otherwise the position goes back, and
          // the next file overwrites the second version.
          if (spill_at - second < c.stored_size) {
            c.offset = second;
            c.stored_size = spill_at - second;
          } else {
            spill_at = second;
            seek64(spill, spill_at);
          }
        }
        if (in) std::fclose(in);
        c.file_size = read;
        c.checksum = sum;
        // Each worker writes different elements of a vector that does not grow, so no lock is
        // needed.
        out[i] = c;
        if (progress) progress->files_done++;
      }
    } catch (...) {
      // An exception that left a thread would end the program. The first one is kept, and the
      // other workers stop after their current file.
      std::lock_guard<std::mutex> g(error_lock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < jobs; w++) threads.emplace_back(worker, w);
  // The calling thread is worker 0, so only jobs - 1 threads are started.
  worker(0);
  for (std::thread& t : threads) t.join();
  // Rethrown only after every join, because the workers use this function's locals.
  if (error) std::rethrow_exception(error);
  // Pushes buffered bytes out now, so a full disk is reported here and not by a later read.
  for (int s = first_spill; s < static_cast<int>(files_.size()); s++)
    if (std::fflush(files_[s]) != 0) throw std::runtime_error("cannot write a spill file");
  return out;
}

// Moves the position of a shared stream, so two calls on the same spill file must not overlap,
// although the method is const.
mks::Bytes ContentStore::read(const StoredContent& c) const {
  std::FILE* f = files_.at(c.spill);
  seek64(f, c.offset);
  mks::Bytes out(static_cast<size_t>(c.stored_size));
  if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size())
    throw std::runtime_error("cannot read a spill file");
  return out;
}

// The caller keeps from + n within c.stored_size, since the bytes after it belong to other
// contents. Works in pieces of 1 MiB: 2.5 MiB takes three rounds.
void ContentStore::copy(const StoredContent& c, uint64_t from, uint64_t n, std::FILE* out,
                        mks::Sha256* hash) const {
  std::FILE* f = files_.at(c.spill);
  seek64(f, c.offset + from);
  std::vector<uint8_t> buf(1 << 20);
  uint64_t left = n;
  while (left > 0) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    if (std::fread(buf.data(), 1, k, f) != k) throw std::runtime_error("cannot read a spill file");
    if (hash) hash->update(buf.data(), k);
    if (std::fwrite(buf.data(), 1, k, out) != k)
      throw std::runtime_error("cannot write the setup file (disk full?)");
    left -= k;
  }
}

}  // namespace mkt
