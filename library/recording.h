#pragma once
// The observations the collections hand to the library: a batch product's attempt and a
// one-click collection, each turned into one Observation (texts to UTF-8, prices to cents).

#include "batch/batch.h"
#include "collect/product.h"
#include "library/library.h"

#include <filesystem>

namespace qv::library {

// A batch product's finished attempt: `product` is its row in the batch, `report` what
// the attempt gave, `folder` the batch's output folder (the files are relative to it).
Observation batch_observation(const batch::ProductRecord& product, const batch::ProductReport& report,
                              const std::filesystem::path& folder, std::string_view gbk_discount,
                              std::int64_t time);

// A one-click collection: handed over to the reviews (ok) or failed for `gbk_reason`. A
// page without a price is a failure, as the batch judges it. It saves no files of the
// product's own: the working files are the next product's.
Observation collection_observation(const collect::ProductRun& run, std::string_view gbk_address, bool ok,
                                   std::string_view gbk_reason, std::string_view gbk_discount,
                                   std::string_view gbk_link, std::int64_t time);

} // namespace qv::library
