#pragma once
// The pictures of one item: description pictures stored per title folder with their addresses
// in the descriptions turned into local references, and main and sale-property pictures stored as
// ".tbi" files and listed in the record's pictureList.
//
// Nothing here fails the item. A folder or file that cannot be created or written is logged and
// the item goes on. Every file goes into the context's picture folder (or the item's title folder
// inside it): the file names are digests and picture types, the title folder name holds no
// separator or dot, so no reply can place a file anywhere else. With an empty picture folder no
// file is written at all.

#include <cstdint>
#include <string>
#include <string_view>

#include "download/download_context.h"
#include "download/item_record.h"

namespace kopirel {

class PatternSearch;
class XmlReader;

// The three description passes (description <IMG src>, wireless <img>, description background),
// as descPictureMode and descPictureFailPolicy say. Rewrites description and wirelessDescription.
// Called only when descPictureMode is not None.
void downloadDescriptionPictures(ItemRecord& record, PatternSearch& search, int workerNumber, int rowNumber,
                                 const DownloadContext& context);

// Main pictures ("item_imgs" of the reply still loaded in `reader`): resets pictureList, then one
// entry and one ".tbi" file per picture, the entry code by packageLayout.
void downloadMainPictures(ItemRecord& record, const XmlReader& reader, int workerNumber, int rowNumber,
                          const DownloadContext& context);

// Sale-property pictures ("prop_imgs"): one entry and one ".tbi" file each, appended to
// pictureList; the entry code follows layout4xChosen at that moment.
void downloadSalePropertyPictures(ItemRecord& record, const XmlReader& reader, int workerNumber,
                                  int rowNumber, const DownloadContext& context);

// The folder of the item's description pictures: pictureFolder + "/" + titleFolderName(title), or
// the picture folder itself when that name is empty.
std::string titleFolderPath(std::string_view pictureFolder, std::string_view title);

// Milliseconds since 1970-01-01 08:00:00 local time for naming a picture, never the same twice
// in this process: when the clock has not moved on since the last stamp, the last stamp + 1.
std::int64_t uniquePictureStamp();

}  // namespace kopirel
