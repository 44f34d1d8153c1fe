# Which of the pictures the program draws from a known angle state on a screenshot of its
# canvas shows, pixel for pixel: the pictures come from polyhedra-render and are compared by
# ImageMagick's pixel signature (alpha ignored). Sourced by the window tests.
#   pm_frame_of RENDER DIR AX,AY,AZ N PNG
#       prints the number (from 1) of the picture among the first N from that state that PNG
#       (640 x 480) shows; false if none does. The rendered pictures and their signatures are
#       kept in DIR for the next call.

pm_frame_of() {
    local render=$1 frames="$2/frames-${3//,/-}" state=$3 n=$4 png=$5 sig match
    if ! [ -s "$frames/count" ] || [ "$(cat "$frames/count")" -lt "$n" ]; then
        rm -rf "$frames"
        mkdir -p "$frames"
        timeout 60 "$render" --angles "$state" --frames "$n" --png "$frames/%03d.png" || return 2
        timeout 60 identify -format '%# %f\n' "$frames"/*.png >"$frames/signatures" || return 2
        echo "$n" >"$frames/count"
    fi
    sig=$(timeout 10 convert "$png" -alpha off png:- | identify -format '%#' -) || return 2
    match=$(head -n "$n" "$frames/signatures" | sed -n "s/^$sig //p")
    [ -n "$match" ] || return 1
    echo $((10#${match%.png}))
}
