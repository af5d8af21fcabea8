#pragma once
// The services a download needs, taken from the application's API client:
// document details and the activity record through ApiService, the file itself
// through its network manager with the API's TLS trust and no authorisation.

#include "core/library/document_download.h"

namespace vl {

DownloadServices apiDownloadServices();

} // namespace vl
