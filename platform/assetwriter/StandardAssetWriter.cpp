/*
 * Builds a writer for one MPEG-4 file and passes each writer call to a shared WriterCore, which
 * queues, encodes and tracks status. create checks the URL and file type, makes the
 * VideoFileEncoder that creates the file, and wraps it in the core. addInput attaches the input to
 * the core and gives the core its parsed video settings, which startWriting needs. Destroying the
 * writer shuts the core down.
 */
#include "assetwriter/StandardAssetWriter.h"

#include "assetwriter/SettingsKeys.h"
#include "assetwriter/StandardAssetWriterInput.h"
#include "assetwriter/VideoFileEncoder.h"

#include <cerrno>
#include <utility>

namespace platform::assetwriter {

// Only a file URL with the MPEG-4 type gets past the checks, and the file on disk is made here,
// before any input is added.
std::shared_ptr<StandardAssetWriter> StandardAssetWriter::create(const foundation::URL& url, FileType fileType,
                                                                 foundation::Error* error)
{
    if (!url.isFileURL()) {
        if (error) {
            *error = foundation::Error(assetWriterErrorDomain, EINVAL,
                                       "Cannot write to " + url.absoluteString() + ": it is not a file URL");
        }
        return nullptr;
    }
    if (fileType != FileType::mpeg4) {
        if (error) *error = foundation::Error(assetWriterErrorDomain, EINVAL, "Cannot write files of this type");
        return nullptr;
    }
    const std::string path = url.path();
    auto encoder = VideoFileEncoder::create(path, error);
    if (!encoder) return nullptr;
    return std::shared_ptr<StandardAssetWriter>(
        new StandardAssetWriter(std::make_shared<WriterCore>(path, std::move(encoder))));
}

// A writer still writing with no finish request ends up cancelled, and the call waits for the
// worker thread unless it runs on that thread.
StandardAssetWriter::~StandardAssetWriter() { core_->shutDown(); }

// Allows at most one input per writer: an unattached video StandardAssetWriterInput, added while
// status is unknown, whose settings parse as H.264.
bool StandardAssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const
{
    const auto* standard = dynamic_cast<const StandardAssetWriterInput*>(input.get());
    return standard && !standard->isAttached() && standard->mediaType() == MediaType::video &&
           core_->status() == AssetWriterStatus::unknown && !core_->hasInput() &&
           VideoSettings::fromOutputSettings(standard->outputSettings()).has_value();
}

void StandardAssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input)
{
    // A rejected input is dropped without setting an error; the settings are parsed again here
    // because canAddInput keeps no result.
    if (!canAddInput(input)) return;
    auto* standard = static_cast<StandardAssetWriterInput*>(input.get());
    standard->attach(core_);
    core_->setVideoSettings(VideoSettings::fromOutputSettings(standard->outputSettings()));
}

bool StandardAssetWriter::startWriting() { return core_->startWriting(); }

void StandardAssetWriter::startSession(Time sourceTime) { core_->startSession(sourceTime); }

void StandardAssetWriter::finishWriting(std::function<void()> completion) { core_->finish(std::move(completion)); }

void StandardAssetWriter::cancelWriting() { core_->cancel(); }

AssetWriterStatus StandardAssetWriter::status() const { return core_->status(); }

std::optional<foundation::Error> StandardAssetWriter::error() const { return core_->error(); }

} // namespace platform::assetwriter
