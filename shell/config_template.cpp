#include "shell/config_template.h"

namespace zrv::shell {

// The commented file written when zrv_config.toml is missing. Players read and edit it, so its
// text is part of the program's interface; it loads as the Legacy defaults.
const std::array<const char*, kConfigTemplateLineCount> kConfigTemplate = {
    R"zrv(# Configuracao do Zarvane (recomp).)zrv",
    R"zrv(# Precedencia: linha de comando > este arquivo > padrao do modo.)zrv",
    R"zrv()zrv",
    R"zrv(# "legacy"   = recompilacao pura, como o jogo rodaria no Nintendo 64 (30 Hz em corrida, resolucao nativa).)zrv",
    R"zrv(# "enhanced" = 60 fps e melhorias opcionais abaixo. Cada modo usa o seu proprio Controller Pak (zrv_pak0.mpk / zrv_pak0_enhanced.mpk),)zrv",
    R"zrv(#              porque recordes e replays nao sao portaveis entre os modos.)zrv",
    R"zrv(mode = "legacy")zrv",
    R"zrv()zrv",
    R"zrv([enhanced])zrv",
    R"zrv(# So valem com mode = "enhanced" (no Legacy sao ignoradas).)zrv",
    R"zrv(fps60 = true            # corrida a 60 Hz (demo da abertura e replays continuam a 30 Hz, como foram gravados))zrv",
    R"zrv(internal_scale = "auto" # resolucao interna do RDP, que desenha na CPU: "auto" (ao iniciar, mede um quadro a 4x e a 2x e usa a maior que cabe em meio quadro, senao 1x; se no jogo os scanouts atrasam por alguns segundos, desce uma escala), 1, 2 ou 4 (fixas: nunca mudam))zrv",
    R"zrv(sharp_textures = true   # texturas nitidas: troca o filtro de 3 pontos do N64 por amostragem por ponto (tira o borrao/riscos no cenario em movimento; false = visual original))zrv",
    R"zrv()zrv",
    R"zrv([display])zrv",
    R"zrv(# Valem nos dois modos: so mudam como a imagem chega a tela, nao a emulacao.)zrv",
    R"zrv(vsync = "on"            # "on" = sincroniza com o monitor (sem rasgos); "off" = apresenta assim que o quadro fica pronto (com VRR/G-Sync, sem rasgos))zrv",
    R"zrv(filter = "sharp"        # escalonamento: "nearest", "bilinear", "sharp" (bilinear nitido) ou "bicubic" (o mais suave))zrv",
    R"zrv(aspect = "4:3"          # "4:3" = proporcao original com barras pretas; "stretch" = preenche a janela (deforma a imagem))zrv",
    R"zrv(fullscreen = false      # abrir em tela cheia (F11 alterna durante o jogo))zrv",
    R"zrv(performance = "auto"    # "auto" = sem a corrida a 60 Hz, se o PC nao acompanha o jogo, desenha menos quadros para o jogo nao desacelerar (num PC rapido nada muda); "off" = sempre desenha todos os quadros)zrv",
    R"zrv(backend = "d3d11"       # "d3d11" (GPU, v-sync) ou "gdi" (antigo, sem v-sync))zrv",
    R"zrv()zrv",
    R"zrv([controls])zrv",
    R"zrv(# Esquema de botoes do controle XInput (vale nos dois modos).)zrv",
    R"zrv(# "classic" = como no Nintendo 64 (A acelera, B freia, R/Z marchas, analogico direito = botoes C).)zrv",
    R"zrv(# "modern"  = em corrida: RT acelera, LT freia, X (Quadrado) desce marcha, A (X) sobe marcha, Y troca a visao; nos menus, igual ao classico.)zrv",
    R"zrv(scheme = "classic"      # "classic" | "modern")zrv",
    R"zrv()zrv",
    R"zrv(# Botoes personalizados (opcional; so o que for diferente do padrao precisa aparecer). Valores: A B X Y LB RB LT RT L3 R3 BACK, juntos com "+" (ex.: "B+X"),)zrv",
    R"zrv(# "none" (sem botao) ou "default". [controls.classic] vale em todo o jogo; [controls.modern] so em corrida ao vivo (nos menus vale o classico).)zrv",
    R"zrv(# [controls.classic])zrv",
    R"zrv(# accelerate = "A"        # A do N64: acelera)zrv",
    R"zrv(# brake      = "B+X"      # B do N64: freio forte e re)zrv",
    R"zrv(# soft_brake = "LB"       # L do N64: freio suave)zrv",
    R"zrv(# shift_up   = "RB"       # R do N64: marcha acima (cambio manual))zrv",
    R"zrv(# shift_down = "LT+RT"    # Z do N64: marcha abaixo)zrv",
    R"zrv(# camera     = "Y"        # C-cima do N64: troca a visao)zrv",
};

}  // namespace zrv::shell
