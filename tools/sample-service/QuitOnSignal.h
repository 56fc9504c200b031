#pragma once

class QCoreApplication;

// Ends the event loop on SIGINT and SIGTERM, so that the temporary certificates are removed.
void quitOnSignals(QCoreApplication &app);
