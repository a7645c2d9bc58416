#pragma once
#include "libs/core/MlrService.h"
#include "libs/common/MlrException.h"
#include <QString>

namespace mlr {
// Raised by Start when the port can't be bound.
MLR_DECLARE_EXCEPTION(EMlrHttpServerException, Exception);
}

// The local preview server: serves the files of one folder over HTTP on the loopback
// addresses; anything that is not a file inside that folder gets a "not found" page
// listing the folder's HTML pages. Each resolve gives a new, independent server.
class IMlrCliServiceHttpServer : public virtual IMlrService {
public:
    virtual bool IsActive() const = 0;
    // The folder served as the site root (change it only while stopped).
    virtual void SetBasePath(const QString& folder) = 0;
    // The port of the next Start.
    virtual void SetPort(int port) = 0;
    // Binds the port and serves; raises mlr::EMlrHttpServerException when the port can't be bound.
    // Nothing changes when already listening.
    virtual void Start() = 0;
    // Stops serving; errors are ignored; nothing happens when stopped.
    virtual void Stop() = 0;
};
