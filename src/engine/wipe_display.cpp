/*
 * Runs a step on the display's user-interface thread and waits for it to finish.
 */
#include "engine/wipe_display.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace oblivo {

void WipeDisplay::runOnUiThread(const std::function<void()> &step)
{
    QObject *context = uiContext();
    // Without this inline path, a blocking queued call from the same thread would deadlock.
    if (!context || context->thread() == QThread::currentThread()) {
        step();
        return;
    }
    // Capturing step by reference is enough because the call blocks until the lambda returns.
    QMetaObject::invokeMethod(context, [&step] { step(); }, Qt::BlockingQueuedConnection);
}

} // namespace oblivo
