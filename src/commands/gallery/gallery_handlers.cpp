// The gallery commands' handlers.
#include "commands/gallery/gallery_command_table.h"
#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/gallery_zip.h"
#include "shell/bind.h"

namespace kestrune::commands::gallery {

// Each lambda here is a template argument of bind and so can capture nothing: whatever a handler
// needs has to arrive as a parameter.
const shell::Command list_gallery_command = shell::bind<[](shell::AppHandle& app) { return list_items(app); }>;
// The arguments are moved on because they carry the whole media file as base64 text, which would
// be costly to copy.
const shell::Command save_to_gallery_command = shell::bind<[](SaveToGalleryArgs args, shell::AppHandle& app) {
  return save_to_gallery(app, std::move(args));
}>;
const shell::Command delete_gallery_item_command = shell::bind<[](GalleryIdArgs args, shell::AppHandle& app) {
  return delete_gallery_item(app, args.id);
}>;
// Answers with the number of records dropped, which can be lower than the number of ids sent.
const shell::Command delete_gallery_items_command = shell::bind<[](GalleryIdsArgs args, shell::AppHandle& app) {
  return delete_gallery_items(app, args.ids);
}>;
const shell::Command load_gallery_media_command = shell::bind<[](GalleryIdArgs args, shell::AppHandle& app) {
  return load_gallery_media(app, args.id);
}>;
// Answers with the path as text; load_gallery_media is the one that sends the content.
const shell::Command get_gallery_item_path_command = shell::bind<[](GalleryIdArgs args, shell::AppHandle& app) {
  return item_path(app, args.id);
}>;
const shell::Command export_gallery_item_command =
    shell::bind<[](ExportGalleryItemArgs args, shell::AppHandle& app) {
      return export_gallery_item(app, args.id, args.destination_path);
    }>;
// The return type is spelled out because the body returns only an unexpected value, from which the
// success type cannot be deduced.
const shell::Command share_gallery_file_command = shell::bind<[](GalleryIdArgs) -> std::expected<void, std::string> {
  return std::unexpected(std::string(kShareUnavailable));
}>;
const shell::Command share_file_path_command = shell::bind<[](ShareFilePathArgs) -> std::expected<void, std::string> {
  return std::unexpected(std::string(kShareUnavailable));
}>;
// Takes no app handle, since both paths come with the call and the gallery folder is not used.
const shell::Command copy_file_to_command = shell::bind<[](CopyFileToArgs args) {
  return copy_file_to(args.src_path, args.dst_path);
}>;
// Answers with the new item's id and path, not with the whole record.
const shell::Command import_gallery_file_command =
    shell::bind<[](ImportGalleryFileArgs args, shell::AppHandle& app) { return import_file(app, args.source_path); }>;
const shell::Command zip_gallery_export_command = shell::bind<[](GalleryIdsArgs args, shell::AppHandle& app) {
  return zip_gallery_export(app, args.ids);
}>;

}  // namespace kestrune::commands::gallery
