# Sourced by the web figure scripts: site_bytes SITE FILE... prints each
# file's bytes in SITE, raw and gzip-compressed, and their sums.
site_bytes() {
    local site=$1 file raw packed total_raw=0 total_gzip=0
    shift
    for file in "$@"; do
        raw=$(stat -c %s "$site/$file")
        packed=$(gzip -9c "$site/$file" | wc -c)
        total_raw=$((total_raw + raw))
        total_gzip=$((total_gzip + packed))
        printf "  %-26s %8d raw %8d gzip\n" "$file" "$raw" "$packed"
    done
    printf "  %-26s %8d raw %8d gzip\n" "all" "$total_raw" "$total_gzip"
}
