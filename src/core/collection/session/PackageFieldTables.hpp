// The record shapes that a package's files are checked against, and the list of all their tables.
#pragma once

#include "core/collection/session/PackageFields.hpp"

#include <span>

// The shape of every record and document the collector writes, one table of field rules each;
// the checks in PackageFields.cpp read them from here.
namespace OBXPackageFields::shapes {

extern const RecordShape manifest;
extern const RecordShape markerRecord;
extern const RecordShape sampleRecord;
extern const RecordShape systemDocument;
extern const RecordShape processesDocument;
extern const RecordShape listenersDocument;
extern const RecordShape ownershipRecord;
extern const RecordShape metadata;
extern const RecordShape usageRow;
extern const RecordShape runtimeDocument;
extern const RecordShape launchRecord;
extern const RecordShape lifecycleRecord;
extern const RecordShape engineLogRecord;
extern const RecordShape keywordRecord;
extern const RecordShape coverageDocument;
extern const RecordShape stallDocument;
extern const RecordShape promptRecord;

// Every field table, for the set of keys the collector ever writes.
std::span<const std::span<const FieldRule>> everyTable();

} // namespace OBXPackageFields::shapes
