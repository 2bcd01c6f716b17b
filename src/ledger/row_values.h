// Small conversions every ledger repository uses when it writes a row: optional
// values to SQL and JSON, the write-context columns of an event payload, and
// joining statement lists for one atomic batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_value.h"

namespace zorvik::ledger {

inline host::SqlValue optText(const std::optional<std::string>& v) {
    return v ? host::SqlValue(*v) : host::SqlValue(host::SqlNull{});
}

inline host::SqlValue optInt(const std::optional<std::int64_t>& v) {
    return v ? host::SqlValue(*v) : host::SqlValue(host::SqlNull{});
}

template <typename T>
Json optJson(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

inline void append(db::StatementList& out, db::StatementList more) {
    for (auto& s : more) {
        out.push_back(std::move(s));
    }
}

// The columns every write stamps: when, which clock, which device, which member.
inline void addWriteContext(Json& fields, const db::WriteContext& ctx) {
    fields["updated_at"] = ctx.now;
    fields["hlc"] = ctx.hlc;
    fields["device_id"] = ctx.deviceId;
    fields["actor_member_id"] = optJson(ctx.actorMemberId);
}

inline Json writeContextFields(const db::WriteContext& ctx) {
    Json j = Json::object();
    addWriteContext(j, ctx);
    return j;
}

}  // namespace zorvik::ledger
