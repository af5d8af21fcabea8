/*
 * Fills a DownloadServices with lambdas that forward to ApiService's static calls, plus its shared
 * network manager.
 */
#include "core/library/api_download_services.h"

#include "core/services/api_service.h"

namespace vl {

DownloadServices apiDownloadServices() {
    DownloadServices services;
    services.getDocumentDetails = [](QString documentId) { return ApiService::getDocumentDetails(documentId); };
    services.logAction = [](QString action, QString documentId) { return ApiService::logAction(action, documentId); };
    services.network = ApiService::networkAccessManager();
    // The request comes from ApiService, so download requests carry the API client's settings.
    services.request = [](const QUrl& url) { return ApiService::downloadRequest(url); };
    return services;
}

} // namespace vl
