#pragma once
// The connection data module: binds the server library and keeps the client tables.
class TmodDataConnection {
public:
    TmodDataConnection();
    ~TmodDataConnection();
    TmodDataConnection(const TmodDataConnection&) = delete;
    TmodDataConnection& operator=(const TmodDataConnection&) = delete;
};

extern TmodDataConnection* modDataConnection;
