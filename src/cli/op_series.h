// `op edit`/`op delete` with --scope: edits of an operation of a recurring series that
// reach it alone, it and the later ones, or the whole series.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_context.h"

namespace zorvik::cli {

struct OpSeriesEdit {
    std::string id;
    std::string scope;  // "single", "future" or "series"
    std::optional<std::string> kind;
    std::optional<std::string> account;
    std::optional<std::string> amount;
    std::optional<std::string> category;      // empty clears
    std::optional<std::string> counterparty;  // empty clears
    std::optional<std::string> description;   // empty clears
    bool hasDate = false;                     // --at was given: not a series field
};

void runOpSeriesEdit(CliContext& ctx, const OpSeriesEdit& edit);
void runOpSeriesDelete(CliContext& ctx, const std::string& id, const std::string& scope);

}  // namespace zorvik::cli
