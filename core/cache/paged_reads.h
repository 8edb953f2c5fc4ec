// Reading every page of a server list and writing it to the local tables, overlapping the
// requests, the decoding and the writing. A template: each cache writes rows of its own type.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/cache/entity_cache.h"
#include "core/store/database.h"

namespace tarvik {

using PageFetcher = std::function<std::string(std::int64_t page)>;

// A page as its writer takes it, with the answer's `last_page` (none: the answer is the last).
template <class Rows>
struct DecodedPage {
  Rows rows;
  std::optional<std::int64_t> lastPage;
};

// Reads page after page until `last_page` and writes them in transactions whose commits do not
// wait for the disk: the hydration's mark, committed fully after the last page, carries every
// page to the disk with it, and a page lost in a power cut is one the server gives again.
//
// The work is staggered: while a page is written, the next ones are decoded and on the wire.
// Requests still go out one at a time and in page order (each waits until the one before has
// arrived), none goes out after one failed, and a failure stops the writing; the pages written
// before it stay. Pages that arrived while the writer was busy join its transaction, each in its
// own savepoint, so a slow disk costs fewer commits and a page that fails to be written leaves
// the earlier ones written. Decoding on its own thread also frees each answer's JSON there, so
// the writer never frees memory another thread allocated.
template <class Rows>
void readAllPages(Database& db, std::uint64_t generation, const PageFetcher& fetch,
                  const std::function<DecodedPage<Rows>(const std::string& body)>& decode,
                  const std::function<void(const Rows&)>& write, const PageProgress& progress) {
  constexpr std::int64_t kPagesAhead = 4;
  constexpr std::int64_t kMostPagesPerCommit = 8;
  std::deque<std::future<DecodedPage<Rows>>> ahead;
  std::shared_future<bool> lastArrived;
  auto request = [&](std::int64_t page) {
    auto arrived = std::make_shared<std::promise<bool>>();
    auto before = std::exchange(lastArrived, arrived->get_future().share());
    ahead.push_back(std::async(std::launch::async, [&fetch, &decode, page, before, arrived] {
      std::string body;
      try {
        if (before.valid() && !before.get()) throw std::runtime_error("página anterior fallida");
        body = fetch(page);
      } catch (...) {
        arrived->set_value(false);
        throw;
      }
      arrived->set_value(true);
      return decode(body);
    }));
  };
  auto nextPage = [&] {
    auto next = std::move(ahead.front());
    ahead.pop_front();
    return next.get();
  };
  auto nextHasArrived = [&] {
    return ahead.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };

  DecodedPage<Rows> current = decode(fetch(1));
  std::int64_t page = 1;
  std::int64_t requested = 1;
  std::int64_t written = 0;
  const auto pageSize = static_cast<std::int64_t>(current.rows.size());
  for (;;) {
    std::exception_ptr failure;
    bool finished = false;
    db.cacheTransaction([&] {
      for (std::int64_t grouped = 1;; ++grouped) {
        const std::int64_t end = current.lastPage ? *current.lastPage : page;
        for (; requested < std::min(page + kPagesAhead, end); ++requested) request(requested + 1);
        try {
          db.savepoint([&] {
            db.requireOwnerGeneration(generation);
            write(current.rows);
          });
          written += static_cast<std::int64_t>(current.rows.size());
          finished = page >= end;
          if (progress) progress(written, finished ? written : std::max(written, end * pageSize));
          if (finished || grouped == kMostPagesPerCommit || !nextHasArrived()) return;
          current = nextPage();
          ++page;
        } catch (...) {
          // Whatever went before this page is committed first.
          failure = std::current_exception();
          return;
        }
      }
    });
    if (failure) std::rethrow_exception(failure);
    if (finished) return;
    current = nextPage();
    ++page;
  }
}

// The records of a list answer; an answer without a list is a failure.
DecodedPage<Json> recordsPage(const std::string& body);

}  // namespace tarvik
